// The snapshot sequence: once "Take Snapshots" is pressed, checks that the machine has room for
// the series below VirtualBox's limit on nested snapshots, then takes the requested number of
// snapshots one after another with the interval between the end of one and the start of the
// next, shows both progress bars, lets the user cancel between snapshots and ends with the
// completed or cancelled dialogue. A series that keeps only its newest K snapshots deletes its
// own snapshot n - K, by the UUID its take reported, right after taking snapshot n. A take or
// delete that finds the machine busy is tried again after a wait, as the native side decides
// (whether the failure counts as busy, the wait, the status line: the command line's rules); the
// waiting and the user's Cancel are the sequence's. All timing lives here.
//
// The window it runs in is handed over as `ui` (see progress_view.js), so that the sequence can
// be driven with any clock:
//   readForm() -> { isFirstSnapDelayed, numSnaps, snapsInterval, snapsPrefix, isKeepNewest,
//                   keepNewest, vmName }
//   snapshotsBar, nextSnapshotBar, updateProgressBar(bar, percent, remainingText)
//   setCaption(text), setStatus(text), showProgressView(), showFormView()
//   showDialogueVeil(), closeModalDialogues(), showCancellingDialogue()
//   showResultDialogue('completed' | 'cancelled' | 'stopped', customMessage) ('stopped': by the
//     error the user has just been shown)
//   showDepthLimitDialogue({ message, advice })
//   notifySeriesEnd(kind, lines, vmName, isFailure) (kind as showResultDialogue's, or 'limit':
//     the end dialogue's texts for a user who is not looking; sent before any dialogue waits)
//   openSnapshotDialogue(parameters) -> promise of the outcome it closed with
//   readSnapshotDepth(numSnaps, keepNewest) -> promise of { Result, ErrorId, ErrorMessage,
//     Depth, SnapshotsLeft, SnapshotsNeeded, WouldPassLimit, FirstNumber }
//   deleteSnapshot(uuid) -> promise of { Result, ErrorId, ErrorMessage }
//   busyRetry(failureText, retriesDone, msLeft) (msLeft < 0: no next snapshot) -> promise of
//     { Result, ErrorId, ErrorMessage, Busy, WillRetry, WaitMs, StatusText }
//   (an outcome with IsReported: the native side could not start the call and has shown why)
//   errorAlert(errorId, message) -> promise, settled when the error dialogue has closed
//   askBeforeClose(flag) (while a series runs, a close of the window comes to requestClose),
//   seriesEnded() (the machine is free for other runs again),
//   showCloseQuestion(text), isCloseQuestionOpen(), quit() (closes the window)
//   now() -> milliseconds (monotonic), wallClock() -> milliseconds since the epoch (the clock
//   the snapshot dialogue shares), setTimer(callback, delayMs)
import { DialogueLeadMs, countdownAt, delayToNextTick } from './countdown.js';
import { depthLimitTexts } from './depth_limit_text.js';
import { isSuccess } from './outcome.js';
import * as texts from './progress_text.js';

const StoppedByError = true;

export function createSnapshotSequence(ui) {
  // True from the press of "Take Snapshots" until the sequence ends or the user cancels: the one
  // way a cancel reaches the running countdown.
  let bIsSnapping = false;
  // The user chose "Stop and Quit": the series ends without a result dialogue and the window
  // closes once the step under way (a depth check, a take or a delete) has ended.
  let bIsQuitting = false;
  // The running series' parameters, for the close question's count.
  let current = null;
  // Ends a wait to try a busy machine again early (the user cancelled); null when none runs.
  let wakeBusyWait = null;

  function initiateSnapshots() {
    bIsSnapping = true;
    bIsQuitting = false;
    const pressedAt = ui.now();
    const form = ui.readForm();
    const parameters = {
      IsFirstSnapImmediate: !form.isFirstSnapDelayed,
      NumSnapsTotal: form.numSnaps,
      NumSnapsTaken: 0,
      SnapsInterval: form.snapsInterval,
      // How many of its snapshots the series keeps; 0: all of them.
      KeepNewest: form.isKeepNewest ? form.keepNewest : 0,
      SnapsPrefix: form.snapsPrefix,
      // The number in the first snapshot's name: 1, or the machine's next free one (the depth
      // check answers it).
      FirstNumber: 1,
      VmName: form.vmName ?? '',
      // The series' own snapshots still on the machine, oldest first: { Number, Uuid }. Only
      // these are ever deleted.
      KeptSnapshots: [],
      Result: 0,
      ErrorId: 0,
      ErrorMessage: '',
    };
    current = parameters;
    ui.askBeforeClose(true);
    const total = parameters.NumSnapsTotal;
    ui.setCaption(texts.progressCaption(total, parameters.SnapsInterval, parameters.VmName));
    ui.setStatus(texts.CheckingDepthText);
    ui.updateProgressBar(ui.snapshotsBar, 0, texts.snapshotsRemainingText(total, 0));
    ui.updateProgressBar(ui.nextSnapshotBar, 0, texts.timeRemainingText(parameters.SnapsInterval));
    ui.showProgressView();
    startAfterDepthCheck(parameters, pressedAt);
    return true;
  }

  // A call of the native side that never rejects: a failure is an outcome like any other.
  async function outcomeOf(call) {
    try {
      return (await call()) ?? { Result: false, ErrorId: 0, ErrorMessage: '' };
    } catch (error) {
      return { Result: false, ErrorId: 0, ErrorMessage: String(error?.message ?? error) };
    }
  }

  // Shows a failed outcome, unless the native side has shown it already. The failure ends the
  // series: a user who is elsewhere hears of it now, not once the error has been read.
  async function reportFailure(outcome, p) {
    await announceEnd(p, StoppedByError);
    if (!outcome.IsReported)
      await Promise.resolve(ui.errorAlert(outcome.ErrorId, outcome.ErrorMessage)).catch(() => undefined);
  }

  function statusWhileRunning(p) {
    return p.KeepNewest > 0 ? texts.keepingNewestText(p.KeepNewest) : '';
  }

  // A series that cannot finish never starts; neither does one whose check failed. With
  // "Delay First Snapshot" the first interval runs from the press, the check included.
  async function startAfterDepthCheck(p, pressedAt) {
    const answer = await outcomeOf(() => ui.readSnapshotDepth(p.NumSnapsTotal, p.KeepNewest));
    if (!bIsSnapping) {
      endSnapping(p);
      return;
    }
    if (!isSuccess(answer.Result)) {
      await reportFailure(answer, p);
      leaveSeries();
      return;
    }
    if (answer.WouldPassLimit !== false) {
      leaveSeries();
      const refusal = depthLimitTexts({
        depth: answer.Depth,
        left: answer.SnapshotsLeft,
        needed: answer.SnapshotsNeeded,
        numSnaps: p.NumSnapsTotal,
        keepNewest: p.KeepNewest,
      });
      notify('limit', [refusal.message, refusal.advice], p.VmName, StoppedByError);
      ui.showDepthLimitDialogue(refusal);
      return;
    }
    if (Number.isInteger(answer.FirstNumber) && answer.FirstNumber > 0)
      p.FirstNumber = answer.FirstNumber;
    ui.setStatus(statusWhileRunning(p));
    waitForNextSnapshot(p, pressedAt);
  }

  // `countFrom` (on the now() clock): when the interval to the next snapshot began.
  function waitForNextSnapshot(p, countFrom = ui.now()) {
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
    const deadline = countFrom + p.SnapsInterval * 1000;
    const tick = () => {
      if (!bIsSnapping) {
        endSnapping(p);
        return;
      }
      const elapsed = ui.now() - countFrom;
      const state = countdownAt(p.SnapsInterval, elapsed, DialogueLeadMs);
      ui.updateProgressBar(ui.nextSnapshotBar, state.percent, state.remainingText);
      if (state.isDue)
        takeSnapshot(p, deadline);
      else
        ui.setTimer(tick, delayToNextTick(p.SnapsInterval, elapsed, DialogueLeadMs));
    };
    const elapsed = ui.now() - countFrom;
    ui.setTimer(tick, delayToNextTick(p.SnapsInterval, elapsed, DialogueLeadMs));
    const state = countdownAt(p.SnapsInterval, elapsed, DialogueLeadMs);
    ui.updateProgressBar(ui.nextSnapshotBar, state.percent, state.remainingText);
  }

  async function openSnapshotDialogue(p) {
    try {
      return await ui.openSnapshotDialogue(p);
    } catch (error) {
      return { Result: false, ErrorId: 0, ErrorMessage: String(error?.message ?? error) };
    }
  }

  // Waits `ms` before a busy machine is tried again; resolves true when the user cancelled first.
  function busyWait(ms) {
    return new Promise((resolve) => {
      wakeBusyWait = () => resolve(true);
      ui.setTimer(() => resolve(false), ms);
    }).finally(() => {
      wakeBusyWait = null;
    });
  }

  // Runs `attempt` (a take or a delete, resolving its outcome) and tries it again while the
  // native side finds the machine busy and has a retry left before `latest` (on the now() clock;
  // null: no next snapshot); after each wait the status line shows `status` again. Resolves
  // { outcome } with the success or the failure that ends the series (the first busy failure's
  // when the machine stays busy), or { cancelled } when the user cancelled while the machine was
  // busy.
  async function runTryingBusyAgain(attempt, latest, status) {
    let firstFailure = null;
    for (let retries = 0; ; ++retries) {
      const outcome = await attempt();
      if (!outcome || isSuccess(outcome.Result) || outcome.IsReported)
        return { outcome };
      const msLeft = latest === null ? -1 : Math.max(0, Math.floor(latest - ui.now()));
      const decision = await outcomeOf(() => ui.busyRetry(String(outcome.ErrorMessage ?? ''), retries, msLeft));
      if (!isSuccess(decision.Result) || !decision.Busy)
        return { outcome };
      firstFailure ??= outcome;
      if (!decision.WillRetry)
        return { outcome: firstFailure };
      // A cancel asked for while the machine was found busy ends the series before any wait.
      if (!bIsSnapping)
        return { cancelled: true };
      if (outcome.AskingToClose)
        requestClose();
      ui.setStatus(String(decision.StatusText));
      const cancelled = await busyWait(Number(decision.WaitMs));
      ui.setStatus(status);
      if (cancelled || !bIsSnapping)
        return { cancelled: true };
    }
  }

  // The snapshot dialogue's take; a retry starts at once.
  async function attemptTake(p) {
    p.Result = 0;
    p.ErrorId = 0;
    p.ErrorMessage = '';
    // An unanswered close question goes on in the snapshot window, which then answers it.
    p.AskingToClose = ui.isCloseQuestionOpen();
    ui.showDialogueVeil();
    const outcome = await openSnapshotDialogue(p);
    ui.closeModalDialogues();
    p.StartAt = 0;
    if (outcome?.QuitRequested) {
      bIsSnapping = false;
      bIsQuitting = true;
    }
    return outcome;
  }

  // `dueAt` (on the now() clock): when the snapshot is to start; at once without it.
  async function takeSnapshot(p, dueAt) {
    if (!bIsSnapping) {
      endSnapping(p);
      return true;
    }
    const startsAt = dueAt ?? ui.now();
    p.StartAt = dueAt === undefined ? 0 : ui.wallClock() + (dueAt - ui.now());
    const isLast = p.NumSnapsTaken + 1 === p.NumSnapsTotal;
    const { outcome, cancelled } = await runTryingBusyAgain(() => attemptTake(p),
      isLast ? null : startsAt + p.SnapsInterval * 1000, statusWhileRunning(p));
    const takenAt = ui.now();
    if (cancelled) {
      endSnapping(p);
      return true;
    }
    if (outcome) {
      p.Result = outcome.Result;
      p.ErrorId = outcome.ErrorId;
      p.ErrorMessage = outcome.ErrorMessage;
    }
    if (!isSuccess(p.Result)) {
      // A failure the native side has shown already is not shown again; a dialogue closed
      // without an outcome has no error to show, and the series ends as cancelled.
      if (!outcome) {
        endSnapping(p);
        return true;
      }
      await reportFailure(outcome, p);
      endSnapping(p, StoppedByError);
      return true;
    }
    p.NumSnapsTaken += 1;
    if (p.KeepNewest > 0)
      p.KeptSnapshots.push({ Number: p.FirstNumber + p.NumSnapsTaken - 1, Uuid: String(outcome.SnapshotUuid ?? '') });
    ui.updateProgressBar(ui.snapshotsBar, texts.wholePercent(p.NumSnapsTaken, p.NumSnapsTotal),
      texts.snapshotsRemainingText(p.NumSnapsTotal, p.NumSnapsTaken));
    const removal = await removeSnapshotsBeyondKeep(p, takenAt);
    if (removal === 'failed') {
      endSnapping(p, StoppedByError);
      return true;
    }
    if (removal === 'cancelled' || (!bIsSnapping && p.NumSnapsTaken !== p.NumSnapsTotal)) {
      endSnapping(p);
      return true;
    }
    // The removal runs inside the interval, which began when the snapshot was taken.
    waitForNextSnapshot(p, takenAt);
    if (outcome.AskingToClose && bIsSnapping)
      requestClose();
    return true;
  }

  // Deletes the series' oldest snapshots beyond the number it keeps (one after each take), a
  // busy machine tried again before the next snapshot is due (`takenAt` + the interval).
  // Resolves 'done', 'failed' (shown to the user; that snapshot stays) or 'cancelled' (while
  // waiting for a busy machine).
  async function removeSnapshotsBeyondKeep(p, takenAt) {
    const isLast = p.NumSnapsTaken === p.NumSnapsTotal;
    while (p.KeepNewest > 0 && p.KeptSnapshots.length > p.KeepNewest) {
      const oldest = p.KeptSnapshots[0];
      const removing = texts.removingSnapshotText(`${p.SnapsPrefix}${oldest.Number}`);
      ui.setStatus(removing);
      const { outcome, cancelled } = await runTryingBusyAgain(
        () => outcomeOf(() => ui.deleteSnapshot(oldest.Uuid)),
        isLast ? null : takenAt + p.SnapsInterval * 1000, removing);
      ui.setStatus(statusWhileRunning(p));
      if (cancelled)
        return 'cancelled';
      if (!isSuccess(outcome.Result)) {
        await reportFailure(outcome, p);
        return 'failed';
      }
      p.KeptSnapshots.shift();
    }
    return 'done';
  }

  function showFormAgain() {
    ui.setStatus('');
    ui.showFormView();
    ui.updateProgressBar(ui.snapshotsBar, 0, texts.snapshotsRemainingText(0, 0));
    ui.updateProgressBar(ui.nextSnapshotBar, 0, texts.timeRemainingText(0));
  }

  // The series did not start: back to the form without a result dialogue.
  function leaveSeries() {
    bIsSnapping = false;
    ui.askBeforeClose(false);
    ui.seriesEnded();
    if (bIsQuitting) {
      ui.quit();
      return;
    }
    showFormAgain();
  }

  // How the series ended, as its end dialogue says it. An error that ended the series has been
  // shown: the dialogue says so rather than calling it cancelled.
  function endOf(p, stoppedByError) {
    if (p.NumSnapsTaken === p.NumSnapsTotal)
      return { kind: 'completed', message: texts.completedMessage(p.NumSnapsTotal, p.SnapsInterval, p.VmName) };
    return {
      kind: stoppedByError ? 'stopped' : 'cancelled',
      message: texts.cancelledMessage(p.NumSnapsTaken, p.NumSnapsTotal, p.SnapsInterval, p.VmName),
    };
  }

  // Sent before any dialogue waits for the user; its failure never holds up the series. The
  // promise settles once the native side has decided (a failure awaits it, so that its error,
  // which waits for the user, comes after).
  function notify(kind, lines, vmName, isFailure) {
    try {
      return Promise.resolve(ui.notifySeriesEnd(kind, lines, vmName, isFailure)).catch(() => undefined);
    } catch {
      // no notification, as on a desktop without them
      return Promise.resolve();
    }
  }

  // A user who chose "Stop and Quit" is at the window and needs no word of the end.
  function announceEnd(p, stoppedByError) {
    if (bIsQuitting)
      return Promise.resolve();
    const end = endOf(p, stoppedByError);
    return notify(end.kind, [end.message], p.VmName, stoppedByError);
  }

  // A series stopped by an error has been announced when the error was reported.
  function endSnapping(p, stoppedByError = false) {
    bIsSnapping = false;
    ui.askBeforeClose(false);
    ui.seriesEnded();
    if (bIsQuitting) {
      bIsQuitting = false;
      ui.quit();
      return;
    }
    if (!stoppedByError)
      announceEnd(p, false);
    ui.closeModalDialogues();
    ui.showDialogueVeil();
    const end = endOf(p, stoppedByError);
    ui.showResultDialogue(end.kind, end.message);
    showFormAgain();
  }

  // Takes effect at the countdown's next tick; a snapshot that has started runs to its end, and
  // so does the removal after it. A wait for a busy machine ends at once.
  function cancelSnapping() {
    bIsSnapping = false;
    ui.showCancellingDialogue();
    wakeBusyWait?.();
  }

  // A user's request to close the window: true when the running series takes it over and asks
  // first.
  function requestClose() {
    if (!bIsSnapping || !current)
      return false;
    ui.showCloseQuestion(texts.closeQuestionText(current.NumSnapsTaken, current.NumSnapsTotal));
    return true;
  }

  // "Stop and Quit": takes effect at the countdown's next tick, or when the step under way ends.
  function stopAndQuit() {
    ui.closeModalDialogues();
    if (!bIsSnapping)
      return;
    bIsSnapping = false;
    bIsQuitting = true;
    wakeBusyWait?.();
  }

  return {
    initiateSnapshots,
    cancelSnapping,
    requestClose,
    stopAndQuit,
    isSnapping: () => bIsSnapping,
  };
}
