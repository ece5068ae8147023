// The countdown between two snapshots, kept to the clock: every tick derives what to show from
// the time passed since the countdown began, so a late tick (a busy or minimized window) never
// stretches the interval; it only skips the steps it missed.
import { timeRemainingText, wholePercent } from './progress_text.js';

// How long before a snapshot is due its dialogue window opens. Opening a window and loading its
// document takes about a tenth of a second (a few tenths on a busy machine); the dialogue then
// waits for the due time, so that the snapshot itself starts on time.
export const DialogueLeadMs = 400;

// What the next-snapshot bar shows `elapsedMs` after a countdown of `intervalSecs` began, and
// whether the snapshot's dialogue is due (`leadMs` before the snapshot).
export function countdownAt(intervalSecs, elapsedMs, leadMs = 0) {
  if (elapsedMs >= intervalSecs * 1000 - leadMs)
    return { count: 0, isDue: true, percent: 100, remainingText: timeRemainingText(0) };
  const passed = Math.min(intervalSecs, Math.max(0, Math.floor(elapsedMs / 1000)));
  const count = intervalSecs - passed;
  return { count, isDue: false, percent: wholePercent(passed, intervalSecs), remainingText: timeRemainingText(count) };
}

// Milliseconds from `elapsedMs` to the countdown's next step: its next whole second, or the
// moment the snapshot's dialogue is due, whichever comes first.
export function delayToNextTick(intervalSecs, elapsedMs, leadMs = 0) {
  const toNextSecond = elapsedMs < 0 ? -elapsedMs : 1000 - (elapsedMs % 1000);
  const toDue = intervalSecs * 1000 - leadMs - elapsedMs;
  return Math.max(0, Math.min(toNextSecond, toDue));
}
