import assert from 'node:assert/strict';
import { test } from 'node:test';

import { DialogueLeadMs, countdownAt, delayToNextTick } from '../../ui/countdown.js';
import {
  cancelledMessage, completedMessage, progressCaption, snapshotsRemainingText, wholePercent,
} from '../../ui/progress_text.js';

const shown = (interval, elapsedMs) => {
  const state = countdownAt(interval, elapsedMs);
  return [state.percent, state.remainingText, state.isDue];
};

test('an interval of 7 s steps by whole seconds: 14 % and 00:00:06 after one second', () => {
  const expected = [
    [0, '00:00:07 remaining', false],
    [14, '00:00:06 remaining', false],
    [28, '00:00:05 remaining', false],
    [42, '00:00:04 remaining', false],
    [57, '00:00:03 remaining', false],
    [71, '00:00:02 remaining', false],
    [85, '00:00:01 remaining', false],
    [100, '00:00:00 remaining', true],
  ];
  expected.forEach((step, second) => assert.deepEqual(shown(7, second * 1000), step, `${second} s`));
});

test('an interval of 10 s shows 10 % to 90 % with 9 to 1 seconds left, then is due', () => {
  for (let second = 1; second <= 9; ++second)
    assert.deepEqual(shown(10, second * 1000), [second * 10, `00:00:${String(10 - second).padStart(2, '0')} remaining`, false]);
  assert.deepEqual(shown(10, 10000), [100, '00:00:00 remaining', true]);
});

test('a step holds until its whole second has passed, and late ticks skip what they missed', () => {
  const cases = [
    // interval, elapsed ms, percent, remaining, due
    [7, 999, 0, '00:00:07 remaining', false],
    [7, 1001, 14, '00:00:06 remaining', false],
    [7, 6999, 85, '00:00:01 remaining', false],
    [7, 4500, 57, '00:00:03 remaining', false],
    [7, 9000, 100, '00:00:00 remaining', true],
    [1, 0, 0, '00:00:01 remaining', false],
    [1, 1000, 100, '00:00:00 remaining', true],
    [3600, 1000, 0, '00:59:59 remaining', false],
    [3600, 36000, 1, '00:59:24 remaining', false],
    [300, -5, 0, '00:05:00 remaining', false],
  ];
  for (const [interval, elapsed, percent, text, due] of cases)
    assert.deepEqual(shown(interval, elapsed), [percent, text, due], `${interval} s after ${elapsed} ms`);
});

test('the snapshot\'s dialogue is due its lead time before the deadline', () => {
  const cases = [
    // interval, elapsed ms, due
    [7, 6599, false],
    [7, 6600, true],
    [1, 599, false],
    [1, 600, true],
    [10, 9600, true],
  ];
  for (const [interval, elapsed, due] of cases) {
    const state = countdownAt(interval, elapsed, 400);
    assert.equal(state.isDue, due, `${interval} s after ${elapsed} ms`);
    if (due)
      assert.deepEqual([state.percent, state.remainingText], [100, '00:00:00 remaining']);
  }
  assert.deepEqual([countdownAt(7, 6599, 400).percent, countdownAt(7, 6599, 400).remainingText],
    [85, '00:00:01 remaining'], 'the last second shows until the dialogue opens');
  assert.ok(DialogueLeadMs > 0 && DialogueLeadMs < 1000);
});

test('the next tick comes at the next whole second, or when the dialogue is due if that is sooner', () => {
  const cases = [
    // interval, elapsed ms, lead, delay
    [7, 0, 0, 1000],
    [7, 1, 0, 999],
    [7, 1350, 0, 650],
    [7, 6999, 0, 1],
    [7, -20, 0, 20],
    [7, 0, 400, 1000],
    [7, 6000, 400, 600],
    [7, 6500, 400, 100],
    [7, 6800, 400, 0],
    [1, 0, 400, 600],
  ];
  for (const [interval, elapsed, lead, delay] of cases)
    assert.equal(delayToNextTick(interval, elapsed, lead), delay, `${interval} s after ${elapsed} ms, lead ${lead}`);
});

test('percentages drop the fraction', () => {
  const cases = [[1, 3, 33], [2, 3, 66], [3, 3, 100], [0, 5, 0], [1, 7, 14], [499, 500, 99], [1, 1, 100]];
  for (const [part, whole, expected] of cases)
    assert.equal(wholePercent(part, whole), expected, `${part}/${whole}`);
});

test('sequence texts', () => {
  assert.equal(progressCaption(10, 300), 'Taking 10 snapshots at intervals of 300 seconds...');
  assert.equal(snapshotsRemainingText(5, 2), '3/5 remaining');
  assert.equal(snapshotsRemainingText(0, 0), '0/0 remaining');
  assert.equal(completedMessage(3, 1), '3 snapshots were taken at intervals of 1 seconds.');
  assert.equal(cancelledMessage(2, 5, 60), '2 out of 5 snapshots were taken at intervals of 60 seconds.');
});
