// The main window: wires the document's events to the form, the panels and the snapshot
// sequence, shows errors reported by native code, and runs the ready sequence.
import * as form from './form.js';
import { attachMachineList, machineList } from './machine_list.js';
import { attachNumberField } from './number_fields.js';
import * as panels from './panels.js';
import { showPlatformParts } from './platform.js';
import { progressView } from './progress_view.js';
import { createSnapshotSequence } from './sequence.js';

const $ = (selector) => document.querySelector(selector);
const on = (selector, type, handler) => $(selector).addEventListener(type, handler);

// The window bar's maximise: the window manager keeps the box to restore to.
let bIsMaximized = false;

async function maximise() {
  bIsMaximized = !bIsMaximized;
  const button = $('#window_maximize');
  button.setAttribute('aria-label', bIsMaximized ? 'Restore' : 'Maximize');
  button.title = bIsMaximized ? 'Restore' : 'Maximize';
  await view.maximize();
}

// The user guide opens in a window of its own over the main window.
function openHelpFile() {
  return view.dialog('help.html', {}, 620, 560);
}

async function saveSettings() {
  const saved = await view.tisSaveFormValues(false).catch(() => false);
  if (saved !== true)
    return; // the failure has been reported by the native side
  $('#is_save_on_exit .toggle_switch').checked = false;
  panels.showModalDialogue('md_settings_saved');
}

// Called by the native error reporter; resolves when the user has closed the error dialogue.
async function showError(strAppVersion, iErrorId, strErrMsg) {
  const parameters = { AppVersion: String(strAppVersion), ErrorId: iErrorId, ErrorMessage: String(strErrMsg) };
  panels.showDialogueVeil();
  try {
    await view.dialog('error_dialogue.html', parameters, 400, 220);
  } finally {
    panels.closeDialogueVeil();
  }
}
window.showError = showError;

const sequence = createSnapshotSequence(progressView);

function bindEvents() {
  on('#vbox_path > input', 'change', () => form.validateVboxPath());
  attachMachineList($('#vm_name'), $('#vm_name_label'));
  on('#vm_name', 'change', form.rememberChosenMachine);
  on('#snaps_prefix > input', 'change', form.validateSnapsPrefix);
  on('#num_snaps > input', 'change', form.validateNumSnaps);
  on('#snaps_interval > input', 'change', form.validateSnapsInterval);
  on('#snaps_timeout > input', 'change', form.validateSnapsTimeout);
  on('#keep_newest > input', 'change', form.validateKeepNewest);
  on('#is_keep_newest .toggle_switch', 'change', form.validateKeepNewest);
  for (const input of document.querySelectorAll('.input_holder > input[type="number"]'))
    attachNumberField(input);

  on('#window_maximize', 'click', maximise);
  // As on any desktop, a double click on the title bar maximises and restores.
  on('#window_caption', 'dblclick', maximise);
  on('#window_help', 'click', panels.displayAboutWindow);
  on('#btn_help_file', 'click', openHelpFile);
  on('#about_help_link', 'click', (event) => {
    event.preventDefault();
    openHelpFile();
  });
  on('#btn_vbox_path_browse', 'click', form.browseVboxDir);
  on('#settings_open', 'click', panels.displaySettings);
  on('#btn_save_config', 'click', saveSettings);
  on('#btn_take_snaps', 'click', sequence.initiateSnapshots);
  on('#btn_cancel_snaps', 'click', sequence.cancelSnapping);
  // Every way of closing the window (its close mark, Alt+F4, the window manager) asks first
  // while a series runs.
  window.addEventListener('tarnwick-closerequest', (event) => {
    if (sequence.requestClose())
      event.preventDefault();
  });
  on('#md_close_question .md_stop_and_quit', 'click', sequence.stopAndQuit);
  on('#md_close_question .md_keep_running', 'click', panels.closeModalDialogues);
  on('#modal_background', 'click', panels.closeModals);
  for (const mark of document.querySelectorAll('.modal_close'))
    mark.addEventListener('click', panels.closeModals);
  for (const ok of document.querySelectorAll('.md_ok'))
    ok.addEventListener('click', panels.closeModalDialogues);

  document.addEventListener('click', (event) => {
    const link = event.target.closest?.('a[href]');
    if (link && /^http/i.test(link.getAttribute('href'))) {
      event.preventDefault();
      view.launch(link.href);
    }
    // A button pressed with the pointer gives up the focus; one pressed from the keyboard keeps
    // it, so that keyboard users keep their place.
    const button = event.target.closest?.('.button');
    if (button && event.detail > 0)
      button.blur();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && panels.closeTopmostLayer())
      event.preventDefault();
  });
  panels.setFocusFallback(() => {
    const take = $('#btn_take_snaps');
    return take.disabled ? $('#vbox_path > input') : take;
  });
}

// The form is busy (for screen readers, too) and not drawn until it has been filled and checked.
// It is shown whatever happens on the way: a form left hidden would leave nothing to put right.
async function onReady() {
  bIsMaximized = false;
  try {
    await view.tisPopulateAboutWindow().catch(() => false);
    await view.tisPopulateFormValues().catch(() => false);
    await form.validateVboxPath();
    form.validateVmName();
    form.validateSnapsPrefix();
    form.validateNumSnaps();
    form.validateSnapsInterval();
    form.validateKeepNewest();
  } finally {
    document.body.removeAttribute('aria-busy');
  }
  // The first thing to choose is the machine, unless the folder has to be put right first.
  if (document.activeElement === document.body || document.activeElement === null)
    (form.objIsValid.vBoxPath ? machineList() : $('#vbox_path > input')).focus();
}

showPlatformParts(document);
bindEvents();
onReady();
