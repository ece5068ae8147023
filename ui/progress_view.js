// The main window's side of the snapshot sequence: its progress view, bars and dialogues, the
// snapshot dialogue window and the error report, as sequence.js expects them.
import { selectedRow } from './machine_list.js';
import * as panels from './panels.js';
import { seriesEndNotice } from './progress_text.js';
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

// A native call that answers through a callback, as a promise of the outcome the callback's
// arguments make. A call the native side refused (it has shown why) is a failed outcome too.
function callNativeAsync(functionId, param2, param3, outcomeOf, param1 = document.documentElement) {
  return new Promise((resolve) => {
    const callback = (...args) => resolve(outcomeOf(...args));
    view.tisCallNativeAsync(functionId, callback, param1, param2, param3).then(
      (started) => {
        if (started === false)
          resolve({ Result: false, ErrorId: 0, ErrorMessage: '', IsReported: true });
      },
      (error) => resolve({ Result: false, ErrorId: 0, ErrorMessage: String(error?.message ?? error) }));
  });
}

function readSnapshotDepth(numSnaps, keepNewest) {
  return callNativeAsync(3, numSnaps, keepNewest,
    (iResult, iErrorId, strErrorMessage, iDepth, iSnapshotsLeft, iSnapshotsNeeded, bWouldPassLimit, iFirstNumber) => ({
      Result: iResult,
      ErrorId: iErrorId,
      ErrorMessage: strErrorMessage,
      Depth: iDepth,
      SnapshotsLeft: iSnapshotsLeft,
      SnapshotsNeeded: iSnapshotsNeeded,
      WouldPassLimit: bWouldPassLimit,
      FirstNumber: iFirstNumber,
    }));
}

function deleteSnapshot(uuid) {
  return callNativeAsync(4, uuid, 0, (iResult, iErrorId, strErrorMessage) => ({
    Result: iResult,
    ErrorId: iErrorId,
    ErrorMessage: strErrorMessage,
  }));
}

// Whether a failed take or delete is tried again: the native side judges the failure and
// chooses the wait and the status line.
function busyRetry(failureText, retriesDone, msLeft) {
  return callNativeAsync(5, retriesDone, msLeft,
    (iResult, iErrorId, strErrorMessage, bBusy, bWillRetry, iWaitMs, strStatusText) => ({
      Result: iResult,
      ErrorId: iErrorId,
      ErrorMessage: strErrorMessage,
      Busy: bBusy,
      WillRetry: bWillRetry,
      WaitMs: iWaitMs,
      StatusText: strStatusText,
    }), failureText);
}

function showDepthLimitDialogue({ message, advice }) {
  const dialogue = $('#md_snapshot_limit');
  dialogue.querySelector('.limit_message').textContent = message;
  dialogue.querySelector('.limit_advice').textContent = advice;
  panels.showModalDialogue(dialogue.id);
}

// The result dialogue keeps one custom paragraph: the one of the sequence that just ended.
function showResultDialogue(kind, customMessage) {
  const dialogue = $(`#md_snapshots_${kind}`);
  for (const old of dialogue.querySelectorAll('p.custom_message'))
    old.remove();
  const paragraph = document.createElement('p');
  paragraph.className = 'custom_message';
  paragraph.id = `${dialogue.id}_custom`;
  paragraph.textContent = customMessage;
  dialogue.querySelector('p.stock_message').after(paragraph);
  panels.showModalDialogue(dialogue.id);
}

// The end dialogue's own heading and fixed text go into the notification too, so that it says
// what the dialogue says. The native side sends it only when the window is not focused and
// "Notify When a Series Ends" is on.
function notifySeriesEnd(kind, lines, vmName, isFailure) {
  const dialogue = $(kind === 'limit' ? '#md_snapshot_limit' : `#md_snapshots_${kind}`);
  const stock = dialogue.querySelector('p.stock_message')?.textContent ?? '';
  const body = seriesEndNotice(dialogue.querySelector('h2').textContent, [stock, ...lines], vmName);
  return view.tisNotifySeriesEnd(body, isFailure);
}

export const progressView = {
  snapshotsBar: $('#progress_snapshots'),
  nextSnapshotBar: $('#progress_next_snapshot'),
  updateProgressBar,
  readForm: () => ({
    isFirstSnapDelayed: $('#is_first_snap_immediate > .toggle_switch').checked,
    numSnaps: Number($('#num_snaps > input').value),
    snapsInterval: Number($('#snaps_interval > input').value),
    snapsPrefix: $('#snaps_prefix > input').value,
    isKeepNewest: $('#is_keep_newest > .toggle_switch').checked,
    keepNewest: Number($('#keep_newest > input').value),
    vmName: selectedRow()?.textContent ?? '',
  }),
  setCaption: (text) => {
    $('#progress_cation').textContent = text;
  },
  setStatus: (text) => {
    $('#progress_status').textContent = text;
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
  showDepthLimitDialogue,
  notifySeriesEnd,
  readSnapshotDepth,
  deleteSnapshot,
  busyRetry,
  openSnapshotDialogue: (parameters) =>
    view.dialog('snapshot_dialogue.html', parameters, 360, 360),
  errorAlert: (errorId, message) => View.errorAlert(errorId, message),
  askBeforeClose: (ask) => view.askBeforeClose(ask).catch(() => undefined),
  seriesEnded: () => view.tisSeriesEnded().catch(() => undefined),
  showCloseQuestion: (text) => {
    $('#md_close_question_text').textContent = text;
    panels.showModalDialogue('md_close_question');
  },
  isCloseQuestionOpen: () => $('#md_close_question').classList.contains('shown'),
  quit: () => view.close(),
  now: () => performance.now(),
  wallClock: () => Date.now(),
  setTimer: (callback, delayMs) => setTimeout(callback, delayMs),
};
