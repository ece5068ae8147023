import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createSnapshotSequence } from '../../ui/sequence.js';

// A clock whose timers fire when the test moves time on; `lateness` delays every timer, as a
// busy or throttled window would.
class ManualClock {
  constructor(lateness = () => 0) {
    this.time = 0;
    this.timers = [];
    this.lateness = lateness;
  }

  now() { return this.time; }

  setTimer(callback, delayMs) {
    this.timers.push({ at: this.time + delayMs + this.lateness(), callback });
  }

  async advanceTo(time) {
    for (;;) {
      await settle();
      this.timers.sort((a, b) => a.at - b.at);
      const next = this.timers[0];
      if (!next || next.at > time)
        break;
      this.timers.shift();
      this.time = next.at;
      next.callback();
    }
    this.time = time;
    await settle();
  }
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

// The wall clock when the manual clock reads 0.
const WALL = 1_700_000_000_000;
const LEAD = 400;

// The window the sequence runs in, recording what the user would see. Snapshot dialogues stay
// open until the test finishes them.
class RecordingWindow {
  constructor(clock, form) {
    this.clock = clock;
    this.form = form;
    this.snapshotsBar = 'snapshots';
    this.nextSnapshotBar = 'next';
    this.bars = { snapshots: null, next: null };
    this.barHistory = { snapshots: [], next: [] };
    this.view = 'form';
    this.dialogue = null;
    this.veil = false;
    this.openDialogues = [];
    this.dialogueOpenedAt = [];
    this.startsAt = [];
    this.errorAlerts = [];
  }

  readForm() { return this.form; }
  updateProgressBar(bar, percent, text) {
    this.bars[bar] = [percent, text];
    this.barHistory[bar].push([percent, text]);
    return true;
  }
  setCaption(text) { this.caption = text; }
  showProgressView() { this.view = 'progress'; }
  showFormView() { this.view = 'form'; }
  showDialogueVeil() { this.veil = true; }
  closeModalDialogues() { this.veil = false; this.dialogue = null; }
  showCancellingDialogue() { this.veil = true; this.dialogue = ['cancelling']; }
  showResultDialogue(kind, message) { this.veil = true; this.dialogue = [kind, message]; }
  openSnapshotDialogue(parameters) {
    assert.ok(this.veil, 'the snapshot dialogue opens over the veil');
    this.dialogueOpenedAt.push(this.clock.now());
    this.startsAt.push(parameters.StartAt === 0 ? 'at once' : parameters.StartAt - WALL);
    return new Promise((resolve) => this.openDialogues.push({ parameters: { ...parameters }, resolve }));
  }
  errorAlert(errorId, message) {
    this.errorAlerts.push([errorId, message]);
    return Promise.resolve(false);
  }
  now() { return this.clock.now(); }
  wallClock() { return WALL + this.clock.now(); }
  setTimer(callback, delay) { this.clock.setTimer(callback, delay); }

  // Closes the open snapshot dialogue with `outcome` (a success unless given; undefined is the
  // dialogue going without one).
  async finishSnapshot(...given) {
    const outcome = given.length > 0 ? given[0] : { Result: true, ErrorId: 0, ErrorMessage: '' };
    const open = this.openDialogues.shift();
    assert.ok(open, 'a snapshot dialogue is open');
    open.resolve(outcome);
    await settle();
    return open.parameters;
  }
}

function start(form, lateness) {
  const clock = new ManualClock(lateness);
  const window = new RecordingWindow(clock, { isFirstSnapDelayed: false, ...form });
  const sequence = createSnapshotSequence(window);
  assert.equal(sequence.initiateSnapshots(), true);
  return { clock, window, sequence };
}

test('one snapshot without delay: taken at once, then the completed dialogue', async () => {
  const { window, sequence } = start({ numSnaps: 1, snapsInterval: 300 });
  assert.equal(window.caption, 'Taking 1 snapshots at intervals of 300 seconds...');
  assert.equal(window.view, 'progress');
  assert.deepEqual(window.barHistory.snapshots[0], [0, '1/1 remaining']);
  assert.deepEqual(window.dialogueOpenedAt, [0]);
  assert.deepEqual(window.startsAt, ['at once']);
  const parameters = await window.finishSnapshot();
  assert.equal(parameters.NumSnapsTaken, 0, 'the dialogue takes snapshot number NumSnapsTaken + 1');
  assert.deepEqual(window.barHistory.snapshots[1], [100, '0/1 remaining']);
  assert.deepEqual(window.dialogue, ['completed', '1 snapshots were taken at intervals of 300 seconds.']);
  assert.equal(window.view, 'form');
  assert.deepEqual(window.bars, { snapshots: [0, '0/0 remaining'], next: [0, '00:00:00 remaining'] });
  assert.equal(sequence.isSnapping(), false);
});

test('an interval of 7 s shows 14 % and 00:00:06 after one second and 28 % after two', async () => {
  const { clock, window } = start({ numSnaps: 2, snapsInterval: 7, isFirstSnapDelayed: true });
  assert.deepEqual(window.bars.next, [0, '00:00:07 remaining']);
  await clock.advanceTo(1000);
  assert.deepEqual(window.bars.next, [14, '00:00:06 remaining']);
  await clock.advanceTo(2000);
  assert.deepEqual(window.bars.next, [28, '00:00:05 remaining']);
  await clock.advanceTo(6599);
  assert.deepEqual(window.bars.next, [85, '00:00:01 remaining']);
  assert.deepEqual(window.dialogueOpenedAt, []);
  // The dialogue opens ahead of time; the snapshot starts at 7 s.
  await clock.advanceTo(7000);
  assert.deepEqual(window.bars.next, [100, '00:00:00 remaining']);
  assert.deepEqual(window.dialogueOpenedAt, [7000 - LEAD]);
  assert.deepEqual(window.startsAt, [7000]);
});

test('three snapshots at 10 s with the first delayed: the bar steps by 10 % and each take waits a full interval', async () => {
  const { clock, window } = start({ numSnaps: 3, snapsInterval: 10, isFirstSnapDelayed: true });
  await clock.advanceTo(9599);
  assert.deepEqual(window.dialogueOpenedAt, [], 'the first snapshot waits one interval');
  const steps = window.barHistory.next.slice(-9);
  assert.deepEqual(steps, [1, 2, 3, 4, 5, 6, 7, 8, 9].map((s) => [s * 10, `00:00:0${10 - s} remaining`]));
  await clock.advanceTo(10000);
  assert.deepEqual(window.bars.next, [100, '00:00:00 remaining']);
  // The snapshot takes 4 s; the next interval runs from its end.
  await clock.advanceTo(14000);
  await window.finishSnapshot();
  assert.deepEqual(window.bars.snapshots, [33, '2/3 remaining']);
  assert.deepEqual(window.bars.next, [0, '00:00:10 remaining']);
  await clock.advanceTo(24000);
  await window.finishSnapshot();
  assert.deepEqual(window.bars.snapshots, [66, '1/3 remaining']);
  await clock.advanceTo(34000);
  await window.finishSnapshot();
  assert.deepEqual(window.startsAt, [10000, 24000, 34000]);
  assert.deepEqual(window.dialogueOpenedAt, [10000 - LEAD, 24000 - LEAD, 34000 - LEAD]);
  assert.deepEqual(window.dialogue, ['completed', '3 snapshots were taken at intervals of 10 seconds.']);
});

test('late ticks never stretch the interval and only one timer runs at a time', async () => {
  const cases = [
    // lateness of every timer (ms): the dialogue opens within it after its due time and always
    // asks for the snapshot at the deadline, 5 s after the countdown began
    () => 0,
    () => 300,
    () => 999,
    // a minimized window whose timers ran very late
    () => 2600,
  ];
  for (const lateness of cases) {
    const { clock, window } = start({ numSnaps: 2, snapsInterval: 5, isFirstSnapDelayed: true }, lateness);
    while (window.dialogueOpenedAt.length === 0 && clock.time < 60000) {
      assert.ok(clock.timers.length <= 1, 'one countdown timer at most');
      await clock.advanceTo(clock.time + 100);
    }
    const [opened] = window.dialogueOpenedAt;
    const earliest = 5000 - LEAD;
    assert.ok(opened >= earliest && opened <= earliest + lateness() + 100, `opened at ${opened} ms`);
    assert.deepEqual(window.startsAt, [5000]);
    assert.equal(clock.timers.length, 0, 'no timer runs while the snapshot is taken');
  }
});

test('cancel during the countdown after 2 of 5 ends at the next tick with 2 out of 5 and both bars reset', async () => {
  const { clock, window, sequence } = start({ numSnaps: 5, snapsInterval: 60 });
  await window.finishSnapshot();
  await clock.advanceTo(60000);
  await window.finishSnapshot();
  await clock.advanceTo(62500);
  sequence.cancelSnapping();
  assert.deepEqual(window.dialogue, ['cancelling']);
  assert.equal(sequence.isSnapping(), false);
  assert.equal(window.view, 'progress');
  await clock.advanceTo(63000);
  assert.deepEqual(window.dialogue, ['cancelled', '2 out of 5 snapshots were taken at intervals of 60 seconds.']);
  assert.equal(window.view, 'form');
  assert.deepEqual(window.bars, { snapshots: [0, '0/0 remaining'], next: [0, '00:00:00 remaining'] });
  await clock.advanceTo(200000);
  assert.equal(window.dialogueOpenedAt.length, 2, 'no snapshot after the cancel');
});

test('a failed snapshot is shown once, then the cancelled dialogue counts only the snapshots taken', async () => {
  const failures = [
    // outcome of the third snapshot, error dialogues expected
    [{ Result: false, ErrorId: 56, ErrorMessage: 'Child process did not exit correctly while taking a snapshot.' },
      [[56, 'Child process did not exit correctly while taking a snapshot.']]],
    [{ Result: 0, ErrorId: 57, ErrorMessage: 'x' }, [[57, 'x']]],
    // the native side could not start the snapshot and has shown why already
    [{ Result: false, ErrorId: 0, ErrorMessage: '', IsReported: true }, []],
    // the dialogue went without an outcome
    [undefined, []],
  ];
  for (const [outcome, alerts] of failures) {
    const { clock, window, sequence } = start({ numSnaps: 5, snapsInterval: 1 });
    await window.finishSnapshot();
    await clock.advanceTo(1000);
    await window.finishSnapshot();
    await clock.advanceTo(2000);
    await window.finishSnapshot(outcome);
    assert.deepEqual(window.errorAlerts, alerts, JSON.stringify(outcome));
    assert.deepEqual(window.dialogue, ['cancelled', '2 out of 5 snapshots were taken at intervals of 1 seconds.']);
    assert.equal(sequence.isSnapping(), false);
    await clock.advanceTo(10000);
    assert.equal(window.dialogueOpenedAt.length, 3, 'no retry');
  }
});

test('a result of 1 counts as success, any other value as failure', async () => {
  const cases = [[true, 1], [1, 1], [false, 0], [0, 0], ['1', 0], [2, 0], [null, 0]];
  for (const [result, taken] of cases) {
    const { window } = start({ numSnaps: 2, snapsInterval: 300 });
    await window.finishSnapshot({ Result: result, ErrorId: 0, ErrorMessage: '' });
    assert.deepEqual(window.bars.snapshots ?? null, taken === 1 ? [50, '1/2 remaining'] : [0, '0/0 remaining'], String(result));
  }
});
