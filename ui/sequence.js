// The snapshot sequence: once "Take Snapshots" is pressed, takes the requested number of
// snapshots one after another with the interval between the end of one and the start of the
// next, shows both progress bars, lets the user cancel between snapshots and ends with the
// completed or cancelled dialogue. All timing lives here.
//
// The window it runs in is handed over as `ui` (see progress_view.js), so that the sequence can
// be driven with any clock:
//   readForm() -> { isFirstSnapDelayed, numSnaps, snapsInterval }
//   snapshotsBar, nextSnapshotBar, updateProgressBar(bar, percent, remainingText)
//   setCaption(text), showProgressView(), showFormView()
//   showDialogueVeil(), closeModalDialogues(), showCancellingDialogue()
//   showResultDialogue('completed' | 'cancelled', customMessage)
//   openSnapshotDialogue(parameters) -> promise of the outcome it closed with
//   errorAlert(errorId, message) -> promise, settled when the error dialogue has closed
//   now() -> milliseconds (monotonic), wallClock() -> milliseconds since the epoch (the clock
//   the snapshot dialogue shares), setTimer(callback, delayMs)
import { DialogueLeadMs, countdownAt, delayToNextTick } from './countdown.js';
import { isSuccess } from './outcome.js';
import * as texts from './progress_text.js';

export function createSnapshotSequence(ui) {
  // True from the press of "Take Snapshots" until the sequence ends or the user cancels: the one
  // way a cancel reaches the running countdown.
  let bIsSnapping = false;

  function initiateSnapshots() {
    bIsSnapping = true;
    const form = ui.readForm();
    const parameters = {
      IsFirstSnapImmediate: !form.isFirstSnapDelayed,
      NumSnapsTotal: form.numSnaps,
      NumSnapsTaken: 0,
      SnapsInterval: form.snapsInterval,
      Result: 0,
      ErrorId: 0,
      ErrorMessage: '',
    };
    const total = parameters.NumSnapsTotal;
    ui.setCaption(texts.progressCaption(total, parameters.SnapsInterval));
    ui.updateProgressBar(ui.snapshotsBar, 0, texts.snapshotsRemainingText(total, 0));
    ui.updateProgressBar(ui.nextSnapshotBar, 0, texts.timeRemainingText(parameters.SnapsInterval));
    ui.showProgressView();
    waitForNextSnapshot(parameters);
    return true;
  }

  function waitForNextSnapshot(p) {
    ui.updateProgressBar(ui.nextSnapshotBar, 0, texts.timeRemainingText(0));
    if (p.NumSnapsTaken === p.NumSnapsTotal) {
      endSnapping(p);
      return;
    }
    if (p.NumSnapsTaken === 0 && p.IsFirstSnapImmediate) {
      takeSnapshot(p);
      return;
    }
    // One tick a second, each derived from the deadline, never from the number of ticks seen.
    // The snapshot's dialogue opens a little early and starts the snapshot at the deadline.
    const startedAt = ui.now();
    const deadline = startedAt + p.SnapsInterval * 1000;
    const tick = () => {
      if (!bIsSnapping) {
        endSnapping(p);
        return;
      }
      const elapsed = ui.now() - startedAt;
      const state = countdownAt(p.SnapsInterval, elapsed, DialogueLeadMs);
      ui.updateProgressBar(ui.nextSnapshotBar, state.percent, state.remainingText);
      if (state.isDue)
        takeSnapshot(p, deadline);
      else
        ui.setTimer(tick, delayToNextTick(p.SnapsInterval, elapsed, DialogueLeadMs));
    };
    ui.setTimer(tick, delayToNextTick(p.SnapsInterval, 0, DialogueLeadMs));
    ui.updateProgressBar(ui.nextSnapshotBar, 0, texts.timeRemainingText(p.SnapsInterval));
  }

  async function openSnapshotDialogue(p) {
    try {
      return await ui.openSnapshotDialogue(p);
    } catch (error) {
      return { Result: false, ErrorId: 0, ErrorMessage: String(error?.message ?? error) };
    }
  }

  // `dueAt` (on the now() clock): when the snapshot is to start; at once without it.
  async function takeSnapshot(p, dueAt) {
    if (!bIsSnapping) {
      endSnapping(p);
      return true;
    }
    p.Result = 0;
    p.ErrorId = 0;
    p.ErrorMessage = '';
    p.StartAt = dueAt === undefined ? 0 : ui.wallClock() + (dueAt - ui.now());
    ui.showDialogueVeil();
    const outcome = await openSnapshotDialogue(p);
    ui.closeModalDialogues();
    if (outcome) {
      p.Result = outcome.Result;
      p.ErrorId = outcome.ErrorId;
      p.ErrorMessage = outcome.ErrorMessage;
    }
    if (!isSuccess(p.Result)) {
      // A failure the native side has shown already, or a dialogue closed without an outcome,
      // is not shown again.
      if (outcome && !outcome.IsReported)
        await Promise.resolve(ui.errorAlert(p.ErrorId, p.ErrorMessage)).catch(() => undefined);
      endSnapping(p);
      return true;
    }
    p.NumSnapsTaken += 1;
    ui.updateProgressBar(ui.snapshotsBar, texts.wholePercent(p.NumSnapsTaken, p.NumSnapsTotal),
      texts.snapshotsRemainingText(p.NumSnapsTotal, p.NumSnapsTaken));
    waitForNextSnapshot(p);
    return true;
  }

  function endSnapping(p) {
    bIsSnapping = false;
    ui.closeModalDialogues();
    ui.showDialogueVeil();
    if (p.NumSnapsTaken === p.NumSnapsTotal)
      ui.showResultDialogue('completed', texts.completedMessage(p.NumSnapsTotal, p.SnapsInterval));
    else
      ui.showResultDialogue('cancelled',
        texts.cancelledMessage(p.NumSnapsTaken, p.NumSnapsTotal, p.SnapsInterval));
    ui.showFormView();
    ui.updateProgressBar(ui.snapshotsBar, 0, texts.snapshotsRemainingText(0, 0));
    ui.updateProgressBar(ui.nextSnapshotBar, 0, texts.timeRemainingText(0));
  }

  // Takes effect at the countdown's next tick; a snapshot that has started runs to its end.
  function cancelSnapping() {
    bIsSnapping = false;
    ui.showCancellingDialogue();
  }

  return {
    initiateSnapshots,
    cancelSnapping,
    isSnapping: () => bIsSnapping,
  };
}
