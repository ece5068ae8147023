// The main window's side of the snapshot sequence: its progress view, bars and dialogues, the
// snapshot dialogue window and the error report, as sequence.js expects them.
import * as panels from './panels.js';
import { View } from './view_class.js';

const $ = (selector) => document.querySelector(selector);

export function updateProgressBar(elBar, iPercent, strRemaining) {
  if (!elBar)
    return false;
  elBar.querySelector('.bar_inner').style.width = `${iPercent}%`;
  elBar.querySelector('.bar_inner_spacer').style.width = `${100 - iPercent}%`;
  elBar.querySelector('.remaining > p').textContent = strRemaining;
  elBar.querySelector('.value > p').textContent = `${iPercent}%`;
  const meter = elBar.querySelector('[role="progressbar"]');
  meter.setAttribute('aria-valuenow', String(iPercent));
  meter.setAttribute('aria-valuetext', `${iPercent}%, ${strRemaining}`);
  return true;
}

function switchViews(shown, hidden) {
  $(hidden).classList.remove('shown');
  $(shown).classList.add('shown');
}

// The result dialogue keeps one custom paragraph: the one of the sequence that just ended.
function showResultDialogue(kind, customMessage) {
  const dialogue = $(kind === 'completed' ? '#md_snapshots_completed' : '#md_snapshots_cancelled');
  for (const old of dialogue.querySelectorAll('p.custom_message'))
    old.remove();
  const paragraph = document.createElement('p');
  paragraph.className = 'custom_message';
  paragraph.textContent = customMessage;
  dialogue.querySelector('p.stock_message').after(paragraph);
  panels.showModalDialogue(dialogue.id);
}

export const progressView = {
  snapshotsBar: $('#progress_snapshots'),
  nextSnapshotBar: $('#progress_next_snapshot'),
  updateProgressBar,
  readForm: () => ({
    isFirstSnapDelayed: $('#is_first_snap_immediate > .toggle_switch').checked,
    numSnaps: Number($('#num_snaps > input').value),
    snapsInterval: Number($('#snaps_interval > input').value),
  }),
  setCaption: (text) => {
    $('#progress_cation').textContent = text;
  },
  showProgressView: () => {
    switchViews('#progress', '#main');
    $('#btn_cancel_snaps').focus();
  },
  showFormView: () => switchViews('#main', '#progress'),
  showDialogueVeil: panels.showDialogueVeil,
  closeModalDialogues: panels.closeModalDialogues,
  showCancellingDialogue: () => panels.showModalDialogue('md_snapshots_cancelling'),
  showResultDialogue,
  openSnapshotDialogue: (parameters) =>
    view.dialog('snapshot_dialogue.html', parameters, 360, 360),
  errorAlert: (errorId, message) => View.errorAlert(errorId, message),
  now: () => performance.now(),
  wallClock: () => Date.now(),
  setTimer: (callback, delayMs) => setTimeout(callback, delayMs),
};
