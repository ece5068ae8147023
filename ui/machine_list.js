// The machine list: a single-choice list box the page draws itself (the engine's own list takes
// its selection colour from the desktop theme, too faint to see). Native code fills its rows
// (`role="option"`, `data-value` = 1-based position, `aria-selected`; the "No machines found"
// row has value 0 and cannot be chosen); this module keeps one tab stop, the keyboard and the pointer of a desktop
// list, and tells a choice by the user with a bubbling `change` event.
import { createTypeAhead, isTypeAheadKey, rowForKey, rowForTyped } from './list_keys.js';

const listSelector = '#vm_name > [role="listbox"]';

export const machineList = () => document.querySelector(listSelector);
const rowsOf = (list) => [...list.querySelectorAll(':scope > [role="option"]')];
const isDisabled = (element) => element.getAttribute('aria-disabled') === 'true';

export const selectedRow = () => machineList().querySelector(':scope > [aria-selected="true"]');

function markSelected(list, chosen) {
  for (const row of rowsOf(list))
    row.setAttribute('aria-selected', String(row === chosen));
  if (chosen) {
    list.setAttribute('aria-activedescendant', chosen.id);
    chosen.scrollIntoView({ block: 'nearest' });
  } else {
    list.removeAttribute('aria-activedescendant');
  }
}

// Selects the row of that value (none when no row has it).
export function selectValue(value) {
  const list = machineList();
  markSelected(list, rowsOf(list).find((row) => row.dataset.value === String(value)) ?? null);
}

export function setDisabled(disabled) {
  const list = machineList();
  list.setAttribute('aria-disabled', String(disabled));
  list.tabIndex = disabled ? -1 : 0;
}

// WebKitGTK's accessibility tree does not reliably follow rows replaced inside a list: a screen
// reader may then find the list empty. A fresh copy of the list, put in its place, is always seen
// as it is. The list's events are handled on its holder, so none are lost.
export function renewMachineList() {
  const current = machineList();
  const renewed = current.cloneNode(true);
  const hadFocus = document.activeElement === current;
  rowsOf(renewed).forEach((row, index) => {
    row.id = `vm_name_row${index}`;
  });
  current.replaceWith(renewed);
  markSelected(renewed, renewed.querySelector(':scope > [aria-selected="true"]'));
  if (hadFocus)
    renewed.focus();
  return renewed;
}

export function resetMachineList() {
  const list = machineList();
  list.innerHTML =
    '<div role="option" data-value="0" aria-selected="true" aria-disabled="true">No machines found</div>';
  renewMachineList();
}

function choose(list, row) {
  if (!row || row.getAttribute('aria-selected') === 'true' || isDisabled(row))
    return;
  markSelected(list, row);
  list.dispatchEvent(new Event('change', { bubbles: true }));
}

// Rows wholly shown at once: how far PageUp and PageDown move.
function pageRows(list, rows) {
  const rowHeight = rows[0].getBoundingClientRect().height;
  return rowHeight > 0 ? Math.floor(list.clientHeight / rowHeight) : 1;
}

const typeAhead = createTypeAhead();

function onKeyDown(event) {
  const list = event.target.closest?.('[role="listbox"]');
  if (!list || isDisabled(list))
    return;
  const rows = rowsOf(list);
  const current = rows.findIndex((row) => row.getAttribute('aria-selected') === 'true');
  let target = rowForKey(event.key, current, rows.length, rows.length > 0 ? pageRows(list, rows) : 1);
  if (target === undefined && isTypeAheadKey(event, typeAhead.isTyping())) {
    const found = rowForTyped(rows.map((row) => row.textContent), current, typeAhead.add(event.key));
    target = found < 0 ? current : found;
  }
  if (target === undefined)
    return;
  event.preventDefault();
  choose(list, rows[target]);
}

// A name too long for the list ends in an ellipsis and shows whole as the row's tooltip; a name
// shown whole needs none. Decided when the pointer comes, as the list's width follows the window.
function onPointerOver(event) {
  const row = event.target.closest?.('[role="option"]');
  if (row)
    row.title = row.scrollWidth > row.clientWidth ? row.textContent : '';
}

function onPointerDown(event) {
  const list = event.target.closest?.('[role="listbox"]');
  if (!list || isDisabled(list) || event.button !== 0)
    return;
  list.focus();
  choose(list, event.target.closest('[role="option"]'));
}

// Handled on the holder: the list itself is replaced whenever its rows are renewed. A click on
// the list's label gives it the keyboard, as a label does for its field.
export function attachMachineList(holder, label) {
  holder.addEventListener('keydown', onKeyDown);
  holder.addEventListener('mousedown', onPointerDown);
  holder.addEventListener('mouseover', onPointerOver);
  label.addEventListener('click', () => {
    const list = machineList();
    if (!isDisabled(list))
      list.focus();
  });
}
