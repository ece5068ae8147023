// The main window's form: validators, their warning signals and the enabling of the machine
// list and of "Take Snapshots"; the VirtualBox folder check that refreshes the machine
// list; the folder browser.
import { machineList, renewMachineList, resetMachineList, selectValue, selectedRow, setDisabled } from './machine_list.js';
import { reselectMachine, selectionValue } from './machines.js';
import { isSuccess } from './outcome.js';
import { Platform, vboxManagePath } from './platform.js';
import * as rules from './validation.js';
import { View } from './view_class.js';

const $ = (selector) => document.querySelector(selector);

export const objIsValid = {
  vBoxPath: false,
  vmName: false,
  snapsPrefix: false,
  numSnaps: false,
  snapsInterval: false,
};

// Validity flag and control holder, in the order the styles are updated.
const flaggedHolders = [
  ['vBoxPath', 'vbox_path'],
  ['vmName', 'vm_name'],
  ['snapsPrefix', 'snaps_prefix'],
  ['numSnaps', 'num_snaps'],
  ['snapsInterval', 'snaps_interval'],
];

const controlOf = (holderId) => (holderId === 'vm_name' ? machineList() : $(`#${holderId} > input`));

// A flagged field's reason: in the warning's tooltip, and written under the field (its
// accessible description), where keyboard users read it too; `reason` may say more than the
// tooltip.
function setTooltip(holderId, text, reason = text) {
  $(`#${holderId} > .input_signal > .tooltip`).textContent = text;
  $(`#${holderId}_reason`).textContent = reason;
}

function showValidity(holderId, isValid) {
  const signal = $(`#${holderId} > .input_signal`);
  const control = controlOf(holderId);
  signal.classList.toggle('exclamation', !isValid);
  signal.classList.toggle('shown', !isValid);
  control.classList.toggle('invalid', !isValid);
  $(`#${holderId}_reason`).hidden = isValid;
  // Screen readers hear the reason with the field, while it holds.
  control.setAttribute('aria-invalid', String(!isValid));
  if (isValid)
    control.removeAttribute('aria-describedby');
  else
    control.setAttribute('aria-describedby', `${holderId}_reason`);
}

// Whether "Snapshots to Keep" lets a series start (always while "Keep Only the Newest" is off).
let keepNewestUsable = true;

export function updateValidityStyles() {
  let validCount = 0;
  for (const [flag, holderId] of flaggedHolders) {
    if (objIsValid[flag])
      ++validCount;
    showValidity(holderId, objIsValid[flag]);
  }
  setDisabled(!objIsValid.vBoxPath);
  $('.button.take_snaps').disabled = validCount !== flaggedHolders.length || !keepNewestUsable;
}

function validateRange(flag, holderId, range) {
  const isValid = rules.isIntegerInRange($(`#${holderId} > input`).value, range);
  objIsValid[flag] = isValid;
  if (!isValid)
    setTooltip(holderId, rules.rangeText(range));
  updateValidityStyles();
}

export function validateNumSnaps() {
  validateRange('numSnaps', 'num_snaps', rules.NumSnapsRange);
}

export function validateSnapsInterval() {
  validateRange('snapsInterval', 'snaps_interval', rules.SnapsIntervalRange);
}

// An empty prefix is allowed: snapshots are then named by their number alone.
export function validateSnapsPrefix() {
  objIsValid.snapsPrefix = true;
  updateValidityStyles();
}

// While the folder is wrong the machine list keeps the folder's reason for being empty; an empty
// list's row may carry the native side's reason (`data-reason`).
export function validateVmName() {
  const row = selectedRow();
  const isValid = selectionValue(row?.dataset.value) !== 0;
  objIsValid.vmName = isValid;
  if (!isValid && objIsValid.vBoxPath)
    setTooltip('vm_name', rules.noMachinesText(row?.dataset.reason));
  updateValidityStyles();
}

// A bad timeout is shown but never blocks "Take Snapshots": the native side forces it into range.
export function validateSnapsTimeout() {
  const isValid = rules.isIntegerInRange($('#snaps_timeout > input').value, rules.SnapsTimeoutRange);
  if (!isValid)
    setTooltip('snaps_timeout', rules.rangeText(rules.SnapsTimeoutRange));
  showValidity('snaps_timeout', isValid);
}

// "Snapshots to Keep" is flagged like the timeout whenever it is out of range, but unlike the
// timeout it blocks "Take Snapshots" while "Keep Only the Newest" is on: a series never deletes
// snapshots by a number nobody chose.
export function validateKeepNewest() {
  const text = $('#keep_newest > input').value;
  const inRange = rules.isIntegerInRange(text, rules.KeepNewestRange);
  if (!inRange)
    setTooltip('keep_newest', rules.rangeText(rules.KeepNewestRange));
  showValidity('keep_newest', inRange);
  keepNewestUsable = rules.isKeepNewestUsable($('#is_keep_newest .toggle_switch').checked, text);
  updateValidityStyles();
}

// The folder check asks native code and answers later; only the latest check may act, so a slow
// answer about a folder the user has already changed is dropped.
let latestFolderCheck = 0;

export async function validateVboxPath() {
  const check = ++latestFolderCheck;
  const path = vboxManagePath($('#vbox_path > input').value);
  const holdsVBoxManage = await view.fileExists(path).then((exists) => exists === true, () => false);
  if (check !== latestFolderCheck)
    return;
  if (holdsVBoxManage) {
    objIsValid.vBoxPath = true;
  } else {
    objIsValid.vBoxPath = false;
    objIsValid.vmName = false;
    resetMachineList();
    setTooltip('vbox_path', rules.missingVBoxManageText(Platform.vboxManageName),
      rules.missingVBoxManageAdvice(Platform.vboxManageName, $('#vbox_path > input').value));
    setTooltip('vm_name', rules.machinesUnreachableText(Platform.vboxManageName));
  }
  updateValidityStyles();
  // A refused call leaves nothing to wait for: the native side reports its own failures.
  if (holdsVBoxManage)
    await view.tisCallNativeAsync(2, vmNamesFetched, document.documentElement, 0, 0).catch(() => false);
}

// The machine list's callback: the native side has rebuilt the rows (unless it failed).
export function vmNamesFetched(iResult, iErrorId, strErrorMessage, iSelectedIndex) {
  const list = renewMachineList();
  const rememberedName = $('#vm_name > input').value;
  const rows = Array.from(list.querySelectorAll('[role="option"]'),
    (row) => ({ text: row.textContent, value: row.dataset.value }));
  selectValue(reselectMachine(rows, rememberedName, iSelectedIndex));
  validateVmName();
  if (!isSuccess(iResult))
    return View.errorAlert(iErrorId, strErrorMessage);
  return undefined;
}

// The user chose a machine: it becomes the one to keep selected across refreshes.
export function rememberChosenMachine() {
  $('#vm_name > input').value = selectedRow()?.textContent ?? '';
  validateVmName();
}

export async function browseVboxDir() {
  const field = $('#vbox_path > input');
  const typed = field.value;
  const typedExists = typed !== '' && (await view.fileExists(typed).catch(() => false)) === true;
  const start = typedExists ? typed : Platform.defaultVboxFolder;
  const chosen = await view.selectFolder(rules.browseCaption(Platform.vboxManageName), start)
    .catch(() => '');
  if (typeof chosen === 'string' && chosen !== '')
    field.value = chosen;
  await validateVboxPath();
}
