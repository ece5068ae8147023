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
    this.status = '';
    this.statusHistory = [];
    // The depth check: its answer (a function may return a promise the test settles later) and
    // the requests made.
    this.depthAnswer = {
      Result: true, ErrorId: 0, ErrorMessage: '', Depth: 0, SnapshotsLeft: 250, SnapshotsNeeded: 1,
      WouldPassLimit: false,
    };
    this.depthRequests = [];
    // Deletes: answered at once with deleteOutcome(uuid), or held until the test settles them.
    this.deleteOutcome = () => ({ Result: true, ErrorId: 0, ErrorMessage: '' });
    this.holdDeletes = false;
    this.pendingDeletes = [];
    // Takes and deletes in the order they happened.
    this.events = [];
    // The notifications asked for at a series' end, with the number of errors shown by then.
    this.notices = [];
    // The native side's answer whether a failure is tried again, as vm/ decides it: a failure
    // naming a busy code, up to 3 retries 5, 10 and 20 s apart, none ending past msLeft.
    this.busyRequests = [];
  }

  busyRetry(failureText, retriesDone, msLeft) {
    this.busyRequests.push([retriesDone, msLeft]);
    const busy = failureText.includes('VBOX_E_INVALID_OBJECT_STATE');
    const wait = [5000, 10000, 20000][retriesDone];
    const willRetry = busy && wait !== undefined && (msLeft < 0 || wait <= msLeft);
    return Promise.resolve({
      Result: true, ErrorId: 0, ErrorMessage: '', Busy: busy, WillRetry: willRetry,
      WaitMs: willRetry ? wait : 0, StatusText: willRetry ? `busy ${wait / 1000} s (${retriesDone + 1} of 3)` : '',
    });
  }

  readForm() { return this.form; }
  updateProgressBar(bar, percent, text) {
    this.bars[bar] = [percent, text];
    this.barHistory[bar].push([percent, text]);
    return true;
  }
  setCaption(text) { this.caption = text; }
  setStatus(text) {
    this.status = text;
    this.statusHistory.push(text);
  }
  notifySeriesEnd(kind, lines, vmName, isFailure) {
    this.notices.push({ kind, lines, vmName, isFailure, errorsShown: this.errorAlerts.length });
    return Promise.resolve(true);
  }
  showDepthLimitDialogue(texts) { this.veil = true; this.dialogue = ['depth limit', texts]; }
  readSnapshotDepth(numSnaps, keepNewest) {
    this.depthRequests.push([numSnaps, keepNewest]);
    return typeof this.depthAnswer === 'function' ? this.depthAnswer() : Promise.resolve(this.depthAnswer);
  }
  deleteSnapshot(uuid) {
    this.events.push(`delete ${uuid} at ${this.clock.now()}`);
    if (this.holdDeletes)
      return new Promise((resolve) => this.pendingDeletes.push({ uuid, resolve }));
    return Promise.resolve(this.deleteOutcome(uuid));
  }
  // Settles the delete that waits, with `outcome` (a success unless given).
  async finishDelete(outcome = { Result: true, ErrorId: 0, ErrorMessage: '' }) {
    const pending = this.pendingDeletes.shift();
    assert.ok(pending, 'a delete is running');
    pending.resolve(outcome);
    await settle();
    return pending.uuid;
  }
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
  askBeforeClose(flag) { this.asksBeforeClose = flag; }
  seriesEnded() { this.seriesEnds = (this.seriesEnds ?? 0) + 1; }
  showCloseQuestion(text) { this.veil = true; this.dialogue = ['close question', text]; }
  isCloseQuestionOpen() { return this.dialogue?.[0] === 'close question'; }
  quit() { this.quits = (this.quits ?? 0) + 1; }
  now() { return this.clock.now(); }
  wallClock() { return WALL + this.clock.now(); }
  setTimer(callback, delay) { this.clock.setTimer(callback, delay); }

  // Closes the open snapshot dialogue with `outcome` (a success naming the snapshot "uuid-<n>"
  // unless given; undefined is the dialogue going without one).
  async finishSnapshot(...given) {
    const open = this.openDialogues.shift();
    assert.ok(open, 'a snapshot dialogue is open');
    const number = open.parameters.FirstNumber + open.parameters.NumSnapsTaken;
    const outcome = given.length > 0 ? given[0]
      : { Result: true, ErrorId: 0, ErrorMessage: '', SnapshotUuid: `uuid-${number}` };
    this.events.push(`take ${number} at ${this.clock.now()}`);
    open.resolve(outcome);
    await settle();
    return open.parameters;
  }
}

// Presses "Take Snapshots"; `prepare` sets up the window first (the depth check's answer...).
async function start(form, lateness, prepare = () => {}) {
  const clock = new ManualClock(lateness);
  const window = new RecordingWindow(clock, {
    isFirstSnapDelayed: false, snapsPrefix: 'prefix', isKeepNewest: false, keepNewest: 10, ...form,
  });
  prepare(window);
  const sequence = createSnapshotSequence(window);
  assert.equal(sequence.initiateSnapshots(), true);
  await settle();
  return { clock, window, sequence };
}

test('one snapshot without delay: taken at once, then the completed dialogue', async () => {
  const { window, sequence } = await start({ numSnaps: 1, snapsInterval: 300 });
  assert.equal(window.caption, 'Taking 1 snapshot at intervals of 300 seconds...');
  assert.equal(window.view, 'progress');
  assert.deepEqual(window.barHistory.snapshots[0], [0, '1/1 remaining']);
  assert.deepEqual(window.dialogueOpenedAt, [0]);
  assert.deepEqual(window.startsAt, ['at once']);
  const parameters = await window.finishSnapshot();
  assert.equal(parameters.NumSnapsTaken, 0, 'the dialogue takes snapshot number NumSnapsTaken + 1');
  assert.deepEqual(window.barHistory.snapshots[1], [100, '0/1 remaining']);
  assert.deepEqual(window.dialogue, ['completed', '1 snapshot was taken at intervals of 300 seconds.']);
  assert.equal(window.view, 'form');
  assert.deepEqual(window.bars, { snapshots: [0, '0/0 remaining'], next: [0, '00:00:00 remaining'] });
  assert.equal(sequence.isSnapping(), false);
});

test('the machine chosen when the series started is named in the caption, every take and the end dialogue', async () => {
  const { clock, window } = await start({ numSnaps: 2, snapsInterval: 1, vmName: 'Build Box' });
  assert.equal(window.caption, 'Taking 2 snapshots of "Build Box" at intervals of 1 seconds...');
  const first = await window.finishSnapshot();
  await clock.advanceTo(1000);
  const second = await window.finishSnapshot();
  assert.deepEqual([first.VmName, second.VmName], ['Build Box', 'Build Box']);
  assert.deepEqual(window.dialogue, ['completed', '2 snapshots of "Build Box" were taken at intervals of 1 seconds.']);
});

test('an interval of 7 s shows 14 % and 00:00:06 after one second and 28 % after two', async () => {
  const { clock, window } = await start({ numSnaps: 2, snapsInterval: 7, isFirstSnapDelayed: true });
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
  const { clock, window } = await start({ numSnaps: 3, snapsInterval: 10, isFirstSnapDelayed: true });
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
    const { clock, window } = await start({ numSnaps: 2, snapsInterval: 5, isFirstSnapDelayed: true }, lateness);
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
  const { clock, window, sequence } = await start({ numSnaps: 5, snapsInterval: 60 });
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

test('a failed snapshot is shown once, then the stopped dialogue counts only the snapshots taken', async () => {
  const failures = [
    // outcome of the third snapshot, error dialogues expected, the end dialogue
    [{ Result: false, ErrorId: 56, ErrorMessage: 'Child process did not exit correctly while taking a snapshot.' },
      [[56, 'Child process did not exit correctly while taking a snapshot.']], 'stopped'],
    [{ Result: 0, ErrorId: 57, ErrorMessage: 'x' }, [[57, 'x']], 'stopped'],
    // the native side could not start the snapshot and has shown why already
    [{ Result: false, ErrorId: 0, ErrorMessage: '', IsReported: true }, [], 'stopped'],
    // the dialogue went without an outcome: no error was shown, so none is blamed
    [undefined, [], 'cancelled'],
  ];
  for (const [outcome, alerts, ending] of failures) {
    const { clock, window, sequence } = await start({ numSnaps: 5, snapsInterval: 1 });
    await window.finishSnapshot();
    await clock.advanceTo(1000);
    await window.finishSnapshot();
    await clock.advanceTo(2000);
    await window.finishSnapshot(outcome);
    assert.deepEqual(window.errorAlerts, alerts, JSON.stringify(outcome));
    assert.deepEqual(window.dialogue, [ending, '2 out of 5 snapshots were taken at intervals of 1 seconds.']);
    assert.equal(sequence.isSnapping(), false);
    await clock.advanceTo(10000);
    assert.equal(window.dialogueOpenedAt.length, 3, 'no retry');
  }
});

test('a result of 1 counts as success, any other value as failure', async () => {
  const cases = [[true, 1], [1, 1], [false, 0], [0, 0], ['1', 0], [2, 0], [null, 0]];
  for (const [result, taken] of cases) {
    const { window } = await start({ numSnaps: 2, snapsInterval: 300 });
    await window.finishSnapshot({ Result: result, ErrorId: 0, ErrorMessage: '' });
    assert.deepEqual(window.bars.snapshots ?? null, taken === 1 ? [50, '1/2 remaining'] : [0, '0/0 remaining'], String(result));
  }
});

test('a series that cannot finish never starts: the dialogue says what the machine holds and what helps', async () => {
  const cases = [
    // form, the native side's answer, the dialogue's texts
    [{ numSnaps: 5, snapsInterval: 1 },
      { Depth: 248, SnapshotsLeft: 2, SnapshotsNeeded: 5 },
      { message: 'This machine holds 248 nested snapshots, and VirtualBox allows only 2 more.',
        advice: 'A series of 5 snapshots cannot finish. Switch on "Keep Only the Newest" in Settings, ' +
          'or delete older snapshots, to let a longer series run.' }],
    [{ numSnaps: 300, snapsInterval: 60, isKeepNewest: true, keepNewest: 10 },
      { Depth: 245, SnapshotsLeft: 5, SnapshotsNeeded: 11 },
      { message: 'This machine holds 245 nested snapshots, and VirtualBox allows only 5 more.',
        advice: 'Keeping its newest 10, this series needs room for 11. Keep fewer snapshots in ' +
          'Settings, or delete older snapshots, to run it.' }],
    [{ numSnaps: 1, snapsInterval: 1, isKeepNewest: true, keepNewest: 1 },
      { Depth: 250, SnapshotsLeft: 0, SnapshotsNeeded: 1 },
      { message: 'This machine holds 250 nested snapshots, and VirtualBox allows no more.',
        advice: 'Keeping its newest 1, this series needs room for 1. Keep fewer snapshots in ' +
          'Settings, or delete older snapshots, to run it.' }],
    [{ numSnaps: 500, snapsInterval: 1 },
      { Depth: 1, SnapshotsLeft: 249, SnapshotsNeeded: 500 },
      { message: 'This machine holds 1 nested snapshot, and VirtualBox allows only 249 more.',
        advice: 'A series of 500 snapshots cannot finish. Switch on "Keep Only the Newest" in ' +
          'Settings, or delete older snapshots, to let a longer series run.' }],
  ];
  for (const [form, answer, texts] of cases) {
    const { clock, window, sequence } = await start(form, undefined, (w) => {
      w.depthAnswer = { Result: true, ErrorId: 0, ErrorMessage: '', WouldPassLimit: true, ...answer };
    });
    assert.deepEqual(window.depthRequests, [[form.numSnaps, form.isKeepNewest ? form.keepNewest : 0]]);
    assert.deepEqual(window.dialogue, ['depth limit', texts]);
    assert.equal(window.view, 'form');
    assert.equal(window.status, '');
    assert.equal(sequence.isSnapping(), false);
    await clock.advanceTo(600000);
    assert.deepEqual(window.dialogueOpenedAt, [], 'no snapshot taken');
    assert.deepEqual(window.errorAlerts, []);
  }
});

test('the retention setting reaches the depth check only while it is switched on', async () => {
  const { window } = await start({ numSnaps: 7, snapsInterval: 1, isKeepNewest: false, keepNewest: 3 });
  assert.deepEqual(window.depthRequests, [[7, 0]]);
  const parameters = await window.finishSnapshot();
  assert.equal(parameters.KeepNewest, 0, 'the snapshot dialogue asks for no UUID');
});

test('a failed depth check is shown like any other error and the series does not start', async () => {
  const cases = [
    // answer of the depth check, error dialogues expected
    [() => Promise.resolve({ Result: false, ErrorId: 56, ErrorMessage: 'Child process did not exit correctly while listing snapshots.' }),
      [[56, 'Child process did not exit correctly while listing snapshots.']]],
    // the native side refused the call and has reported why
    [() => Promise.resolve({ Result: false, ErrorId: 0, ErrorMessage: '', IsReported: true }), []],
    [() => Promise.reject(new Error('bridge gone')), [[0, 'bridge gone']]],
  ];
  for (const [answer, alerts] of cases) {
    const { clock, window, sequence } = await start({ numSnaps: 3, snapsInterval: 1 }, undefined, (w) => {
      w.depthAnswer = answer;
    });
    assert.deepEqual(window.errorAlerts, alerts);
    assert.equal(window.dialogue, null, 'no result dialogue');
    assert.equal(window.view, 'form');
    assert.deepEqual(window.bars, { snapshots: [0, '0/0 remaining'], next: [0, '00:00:00 remaining'] });
    assert.equal(sequence.isSnapping(), false);
    await clock.advanceTo(10000);
    assert.deepEqual(window.dialogueOpenedAt, []);
  }
});

test('while the depth check runs the status says so; a cancel then ends with 0 taken', async () => {
  let answer;
  const { clock, window, sequence } = await start({ numSnaps: 4, snapsInterval: 2 }, undefined, (w) => {
    w.depthAnswer = () => new Promise((resolve) => { answer = resolve; });
  });
  assert.equal(window.view, 'progress');
  assert.equal(window.status, 'Checking how many snapshots the machine holds...');
  sequence.cancelSnapping();
  answer({ Result: true, ErrorId: 0, ErrorMessage: '', Depth: 0, SnapshotsLeft: 250, SnapshotsNeeded: 4, WouldPassLimit: false });
  await settle();
  assert.deepEqual(window.dialogue, ['cancelled', '0 out of 4 snapshots were taken at intervals of 2 seconds.']);
  await clock.advanceTo(10000);
  assert.deepEqual(window.dialogueOpenedAt, []);
});

test('with "Delay First Snapshot" the first interval runs from the press, the depth check included', async () => {
  let answer;
  const { clock, window } = await start({ numSnaps: 1, snapsInterval: 3, isFirstSnapDelayed: true }, undefined, (w) => {
    w.depthAnswer = () => new Promise((resolve) => { answer = resolve; });
  });
  await clock.advanceTo(700);
  answer({ Result: true, ErrorId: 0, ErrorMessage: '', Depth: 3, SnapshotsLeft: 247, SnapshotsNeeded: 1, WouldPassLimit: false });
  await settle();
  assert.equal(window.status, '');
  assert.deepEqual(window.bars.next, [0, '00:00:03 remaining']);
  await clock.advanceTo(1000);
  assert.deepEqual(window.bars.next, [33, '00:00:02 remaining']);
  await clock.advanceTo(3000);
  assert.deepEqual(window.dialogueOpenedAt, [3000 - LEAD]);
  assert.deepEqual(window.startsAt, [3000]);
});

test('keeping the newest K, each take from K + 1 on is followed by the delete of the series\' take n - K, by its UUID', async () => {
  const cases = [
    // snapshots, keep (0: off), snapshots deleted (by number)
    [6, 2, [1, 2, 3, 4]],
    [4, 1, [1, 2, 3]],
    [3, 3, []],
    [2, 5, []],
    [5, 0, []],
  ];
  for (const [numSnaps, keep, deleted] of cases) {
    const { clock, window } = await start({ numSnaps, snapsInterval: 1, isKeepNewest: keep > 0, keepNewest: keep || 10 });
    const expected = [];
    for (let n = 1; n <= numSnaps; ++n) {
      const parameters = await window.finishSnapshot();
      assert.equal(parameters.KeepNewest, keep, 'the snapshot dialogue asks for the UUID while keeping');
      expected.push(`take ${n} at ${clock.time}`);
      if (n > keep && keep > 0)
        expected.push(`delete uuid-${n - keep} at ${clock.time}`);
      await clock.advanceTo(clock.time + 1000);
    }
    assert.deepEqual(window.events, expected, `${numSnaps} keeping ${keep}`);
    assert.deepEqual(window.events.filter((e) => e.startsWith('delete')).map((e) => e.split(' ')[1]),
      deleted.map((n) => `uuid-${n}`));
    assert.deepEqual(window.dialogue, ['completed', `${numSnaps} snapshots were taken at intervals of 1 seconds.`]);
  }
});

test('the removal runs inside the interval: the next snapshot starts one interval after the take, or right after a longer removal', async () => {
  const { clock, window } = await start({ numSnaps: 4, snapsInterval: 5, isKeepNewest: true, keepNewest: 1 }, undefined, (w) => {
    w.holdDeletes = true;
  });
  await window.finishSnapshot(); // the first, at once
  assert.equal(window.status, 'Keeping only the newest snapshot of this series.');
  await clock.advanceTo(5200);
  await window.finishSnapshot(); // snapshot 2 taken at 5.2 s: snapshot 1 goes
  assert.equal(window.status, 'Removing the older snapshot "prefix1"...');
  assert.equal(clock.timers.length, 0, 'no countdown while removing');
  await clock.advanceTo(6700);
  assert.equal(await window.finishDelete(), 'uuid-1');
  assert.equal(window.status, 'Keeping only the newest snapshot of this series.');
  assert.deepEqual(window.bars.next, [20, '00:00:04 remaining'], 'the countdown began at the take');
  await clock.advanceTo(10200);
  await window.finishSnapshot(); // snapshot 3 taken at 10.2 s; removing snapshot 2 takes 6 s
  await clock.advanceTo(16200);
  assert.equal(await window.finishDelete(), 'uuid-2');
  await clock.advanceTo(16200);
  assert.deepEqual(window.dialogueOpenedAt, [0, 5000 - LEAD, 10200 - LEAD, 16200]);
  assert.deepEqual(window.startsAt, ['at once', 5000, 10200, 15200], 'an overdue snapshot starts at once');
});

test('a failed delete ends the series like a failed take: shown once, then the stopped dialogue with the count', async () => {
  const failures = [
    [{ Result: false, ErrorId: 56, ErrorMessage: 'Child process did not exit correctly while deleting a snapshot.' },
      [[56, 'Child process did not exit correctly while deleting a snapshot.']]],
    // the native side refused the call and has reported why
    [{ Result: false, ErrorId: 0, ErrorMessage: '', IsReported: true }, []],
  ];
  for (const [outcome, alerts] of failures) {
    const { clock, window, sequence } = await start({ numSnaps: 5, snapsInterval: 1, isKeepNewest: true, keepNewest: 2 }, undefined, (w) => {
      w.deleteOutcome = () => outcome;
    });
    for (let n = 1; n <= 3; ++n) {
      await window.finishSnapshot();
      await clock.advanceTo(clock.time + 1000);
    }
    assert.deepEqual(window.errorAlerts, alerts);
    assert.deepEqual(window.dialogue, ['stopped', '3 out of 5 snapshots were taken at intervals of 1 seconds.']);
    assert.equal(sequence.isSnapping(), false);
    assert.equal(window.status, '');
    await clock.advanceTo(20000);
    assert.equal(window.dialogueOpenedAt.length, 3, 'no take after the failed delete');
    assert.equal(window.events.filter((e) => e.startsWith('delete')).length, 1, 'no retry');
  }
});

test('a cancel while a snapshot is removed ends the series as soon as the removal is done', async () => {
  const { clock, window, sequence } = await start({ numSnaps: 5, snapsInterval: 30, isKeepNewest: true, keepNewest: 1 }, undefined, (w) => {
    w.holdDeletes = true;
  });
  await window.finishSnapshot();
  await clock.advanceTo(30000);
  await window.finishSnapshot();
  sequence.cancelSnapping();
  assert.deepEqual(window.dialogue, ['cancelling']);
  await window.finishDelete();
  assert.deepEqual(window.dialogue, ['cancelled', '2 out of 5 snapshots were taken at intervals of 30 seconds.']);
  await clock.advanceTo(200000);
  assert.equal(window.dialogueOpenedAt.length, 2);
});

test('closing while no series runs is left to the window; while one runs it asks, counting what was taken', async () => {
  const { clock, window, sequence } = await start({ numSnaps: 3, snapsInterval: 10 });
  assert.equal(window.asksBeforeClose, true);
  await window.finishSnapshot();
  await clock.advanceTo(2000);
  assert.equal(sequence.requestClose(), true);
  assert.deepEqual(window.dialogue, ['close question', 'A series is running (1 of 3 taken). Stop it and quit?']);
  // "Keep Running": the series goes on as if nothing had happened.
  window.closeModalDialogues();
  await clock.advanceTo(10000);
  await window.finishSnapshot();
  await clock.advanceTo(20000);
  await window.finishSnapshot();
  assert.equal(window.dialogue[0], 'completed');
  assert.equal(window.asksBeforeClose, false);
  assert.equal(sequence.requestClose(), false);
  assert.equal(window.quits, undefined);
});

test('"Stop and Quit" in the countdown quits at the next tick, with no result dialogue and no more takes', async () => {
  const { clock, window, sequence } = await start({ numSnaps: 5, snapsInterval: 60 });
  await window.finishSnapshot();
  await clock.advanceTo(30000);
  sequence.requestClose();
  sequence.stopAndQuit();
  await clock.advanceTo(31000);
  assert.equal(window.quits, 1);
  assert.equal(window.dialogue, null);
  await clock.advanceTo(200000);
  assert.equal(window.quits, 1, 'quits once');
  assert.equal(window.dialogueOpenedAt.length, 1, 'no take after the quit');
});

test('a question still open when a take starts goes on in the snapshot window, which brings its answer back', async () => {
  const { clock, window, sequence } = await start({ numSnaps: 5, snapsInterval: 10, isKeepNewest: true, keepNewest: 1 });
  await window.finishSnapshot();
  await clock.advanceTo(5000);
  sequence.requestClose();
  await clock.advanceTo(10000);
  assert.equal(window.openDialogues[0].parameters.AskingToClose, true);
  // Not answered there: asked again in the countdown after it.
  await window.finishSnapshot({ Result: true, ErrorId: 0, ErrorMessage: '', SnapshotUuid: 'uuid-2', AskingToClose: true });
  assert.deepEqual(window.dialogue, ['close question', 'A series is running (2 of 5 taken). Stop it and quit?']);
  window.closeModalDialogues();
  await clock.advanceTo(20000);
  assert.equal(window.openDialogues[0].parameters.AskingToClose, false);
  // "Stop and Quit" there: the snapshot under way ends, the series' old one is still removed,
  // then the window closes.
  await window.finishSnapshot({ Result: true, ErrorId: 0, ErrorMessage: '', SnapshotUuid: 'uuid-3', QuitRequested: true });
  assert.deepEqual(window.events.slice(-2), ['take 3 at 20000', 'delete uuid-2 at 20000']);
  assert.equal(window.quits, 1);
  await clock.advanceTo(100000);
  assert.equal(window.dialogueOpenedAt.length, 3);
});

test('a take that fails after "Stop and Quit" is still shown before the window closes', async () => {
  const { window } = await start({ numSnaps: 3, snapsInterval: 10 });
  await window.finishSnapshot({ Result: false, ErrorId: 56, ErrorMessage: 'failed', QuitRequested: true });
  assert.deepEqual(window.errorAlerts, [[56, 'failed']]);
  assert.equal(window.quits, 1);
  assert.equal(window.dialogue, null, 'no result dialogue');
});

// A take or delete that found the machine locked by another session.
const busyFailure = (n) => ({
  Result: false, ErrorId: 56,
  ErrorMessage: `VBoxManage: error: locked (${n})\nVBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007)`,
});

test('a busy take is tried again after the native side\'s waits, showing its status, and counts once under its number', async () => {
  const { clock, window } = await start({ numSnaps: 2, snapsInterval: 60 });
  await window.finishSnapshot(busyFailure(1));
  assert.equal(window.status, 'busy 5 s (1 of 3)');
  assert.equal(window.openDialogues.length, 0, 'no take during the wait');
  await clock.advanceTo(4999);
  assert.equal(window.openDialogues.length, 0);
  await clock.advanceTo(5000);
  await window.finishSnapshot(busyFailure(2));
  assert.equal(window.status, 'busy 10 s (2 of 3)');
  await clock.advanceTo(15000);
  const parameters = await window.finishSnapshot();
  assert.equal(parameters.NumSnapsTaken, 0, 'the retry takes the same snapshot');
  assert.deepEqual(window.startsAt, ['at once', 'at once', 'at once']);
  assert.deepEqual(window.busyRequests, [[0, 60000], [1, 55000]], 'never past the next snapshot\'s time');
  assert.deepEqual(window.bars.snapshots, [50, '1/2 remaining']);
  assert.equal(window.status, '');
  assert.deepEqual(window.errorAlerts, [], 'a retried failure is not shown');
  await clock.advanceTo(75000);
  await window.finishSnapshot();
  assert.deepEqual(window.events, ['take 1 at 0', 'take 1 at 5000', 'take 1 at 15000', 'take 2 at 75000']);
  assert.deepEqual(window.dialogue, ['completed', '2 snapshots were taken at intervals of 60 seconds.']);
});

test('a machine that stays busy ends the series with the first failure\'s text; so does one whose next wait would pass the next snapshot\'s time', async () => {
  // interval, busy tries before the series gives up
  for (const [interval, tries] of [[300, 4], [12, 2], [4, 1]]) {
    const { clock, window, sequence } = await start({ numSnaps: 3, snapsInterval: interval });
    for (let n = 1; n <= tries; ++n) {
      await window.finishSnapshot(busyFailure(n));
      await clock.advanceTo(clock.time + 20000);
    }
    assert.equal(window.dialogueOpenedAt.length, tries, `${interval} s`);
    assert.deepEqual(window.errorAlerts, [[56, busyFailure(1).ErrorMessage]]);
    assert.deepEqual(window.dialogue, ['stopped', '0 out of 3 snapshots were taken at intervals of ' + interval + ' seconds.']);
    assert.equal(sequence.isSnapping(), false);
  }
});

test('the last snapshot and a failure that is not busy: retried without a deadline, and not at all', async () => {
  const { clock, window } = await start({ numSnaps: 1, snapsInterval: 1 });
  await window.finishSnapshot(busyFailure(1));
  await clock.advanceTo(5000);
  await window.finishSnapshot({ Result: false, ErrorId: 56, ErrorMessage: 'timed out' });
  assert.deepEqual(window.busyRequests, [[0, -1], [1, -1]]);
  assert.deepEqual(window.errorAlerts, [[56, 'timed out']], 'a later failure of another kind speaks for itself');
  assert.deepEqual(window.dialogue, ['stopped', '0 out of 1 snapshots were taken at intervals of 1 seconds.']);
});

test('cancel while waiting for a busy machine ends the series at once, without another try', async () => {
  for (const stop of ['cancelSnapping', 'stopAndQuit']) {
    const { clock, window, sequence } = await start({ numSnaps: 3, snapsInterval: 60 });
    await window.finishSnapshot();
    await clock.advanceTo(60000);
    await window.finishSnapshot(busyFailure(1));
    await clock.advanceTo(61000);
    sequence[stop]();
    await settle();
    if (stop === 'cancelSnapping')
      assert.deepEqual(window.dialogue, ['cancelled', '1 out of 3 snapshots was taken at intervals of 60 seconds.']);
    else
      assert.equal(window.quits, 1);
    assert.equal(clock.time, 61000);
    await clock.advanceTo(300000);
    assert.equal(window.dialogueOpenedAt.length, 2, stop);
  }
});

test('a cancel during a take that then finds the machine busy ends the series without a wait or an error', async () => {
  const { clock, window, sequence } = await start({ numSnaps: 3, snapsInterval: 60 });
  await window.finishSnapshot();
  await clock.advanceTo(60000);
  sequence.cancelSnapping();
  await window.finishSnapshot(busyFailure(1));
  assert.deepEqual(window.dialogue, ['cancelled', '1 out of 3 snapshots was taken at intervals of 60 seconds.']);
  assert.deepEqual(window.errorAlerts, []);
  await clock.advanceTo(300000);
  assert.equal(window.dialogueOpenedAt.length, 2);
});

test('a busy delete is tried again before the next snapshot is due; the series goes on', async () => {
  const { clock, window } = await start({ numSnaps: 3, snapsInterval: 30, isKeepNewest: true, keepNewest: 1 }, undefined, (w) => {
    let failures = 1;
    w.deleteOutcome = () => (failures-- > 0 ? busyFailure(1) : { Result: true, ErrorId: 0, ErrorMessage: '' });
  });
  await window.finishSnapshot();
  await clock.advanceTo(30000);
  await window.finishSnapshot();
  assert.equal(window.status, 'busy 5 s (1 of 3)');
  await clock.advanceTo(35000);
  assert.equal(window.status, 'Keeping only the newest snapshot of this series.');
  assert.deepEqual(window.busyRequests, [[0, 30000]]);
  assert.deepEqual(window.statusHistory.slice(-4), ['Removing the older snapshot "prefix1"...', 'busy 5 s (1 of 3)',
    'Removing the older snapshot "prefix1"...', 'Keeping only the newest snapshot of this series.']);
  await clock.advanceTo(60000);
  await window.finishSnapshot();
  assert.deepEqual(window.events, ['take 1 at 0', 'take 2 at 30000', 'delete uuid-1 at 30000',
    'delete uuid-1 at 35000', 'take 3 at 60000', 'delete uuid-2 at 60000']);
  assert.deepEqual(window.dialogue, ['completed', '3 snapshots were taken at intervals of 30 seconds.']);
});

test('continued numbering: the series\' names start at the number the depth check answers', async () => {
  const { clock, window } = await start({ numSnaps: 3, snapsInterval: 1, isKeepNewest: true, keepNewest: 1 }, undefined, (w) => {
    w.depthAnswer = { ...w.depthAnswer, FirstNumber: 8 };
  });
  for (let n = 0; n < 3; ++n) {
    const parameters = await window.finishSnapshot();
    assert.equal(parameters.FirstNumber, 8);
    await clock.advanceTo(clock.time + 1000);
  }
  assert.deepEqual(window.events.filter((e) => !e.startsWith('take')).map((e) => e.split(' ')[1]),
    ['uuid-8', 'uuid-9']);
  assert.ok(window.statusHistory.includes('Removing the older snapshot "prefix8"...'));
});

test('every end of a series is announced once, as its end dialogue says it; a failure before its error is shown', async () => {
  const form = { numSnaps: 2, snapsInterval: 1, vmName: 'Build Box' };
  const failedTake = { Result: false, ErrorId: 56, ErrorMessage: 'failed' };
  const cases = [
    // what happens after the press, the notifications expected (errorsShown: 0 = before the error)
    ['completed', async ({ clock, window }) => {
      await window.finishSnapshot();
      await clock.advanceTo(1000);
      await window.finishSnapshot();
    }, [{ kind: 'completed', lines: ['2 snapshots of "Build Box" were taken at intervals of 1 seconds.'],
      vmName: 'Build Box', isFailure: false, errorsShown: 0 }]],
    ['cancelled in the countdown', async ({ clock, window, sequence }) => {
      await window.finishSnapshot();
      sequence.cancelSnapping();
      await clock.advanceTo(1000);
    }, [{ kind: 'cancelled', lines: ['1 out of 2 snapshots of "Build Box" was taken at intervals of 1 seconds.'],
      vmName: 'Build Box', isFailure: false, errorsShown: 0 }]],
    ['a failed take', async ({ window }) => {
      await window.finishSnapshot(failedTake);
    }, [{ kind: 'stopped', lines: ['0 out of 2 snapshots of "Build Box" were taken at intervals of 1 seconds.'],
      vmName: 'Build Box', isFailure: true, errorsShown: 0 }]],
    ['a failed delete after the last take', async ({ clock, window }) => {
      await window.finishSnapshot();
      await clock.advanceTo(1000);
      await window.finishSnapshot();
    }, [{ kind: 'completed', lines: ['2 snapshots of "Build Box" were taken at intervals of 1 seconds.'],
      vmName: 'Build Box', isFailure: true, errorsShown: 0 }], (w) => {
      w.form.isKeepNewest = true;
      w.form.keepNewest = 1;
      w.deleteOutcome = () => failedTake;
    }],
    ['a failed depth check', async () => {}, [{ kind: 'stopped',
      lines: ['0 out of 2 snapshots of "Build Box" were taken at intervals of 1 seconds.'],
      vmName: 'Build Box', isFailure: true, errorsShown: 0 }], (w) => { w.depthAnswer = failedTake; }],
    ['refused by the depth check', async () => {}, [{ kind: 'limit',
      lines: ['This machine holds 250 nested snapshots, and VirtualBox allows no more.',
        'A series of 2 snapshots cannot finish. Switch on "Keep Only the Newest" in Settings, or ' +
        'delete older snapshots, to let a longer series run.'],
      vmName: 'Build Box', isFailure: true, errorsShown: 0 }], (w) => {
      w.depthAnswer = { Result: true, ErrorId: 0, ErrorMessage: '', WouldPassLimit: true, Depth: 250,
        SnapshotsLeft: 0, SnapshotsNeeded: 2 };
    }],
    ['"Stop and Quit": the user is there', async ({ clock, window, sequence }) => {
      await window.finishSnapshot();
      sequence.requestClose();
      sequence.stopAndQuit();
      await clock.advanceTo(1000);
    }, []],
    ['a failed take after "Stop and Quit"', async ({ window }) => {
      await window.finishSnapshot({ ...failedTake, QuitRequested: true });
    }, []],
    ['a refusal after "Stop and Quit" during the depth check', async ({ window, sequence }) => {
      sequence.requestClose();
      sequence.stopAndQuit();
      window.answerDepth({ Result: true, ErrorId: 0, ErrorMessage: '', WouldPassLimit: true, Depth: 250,
        SnapshotsLeft: 0, SnapshotsNeeded: 2 });
      await settle();
    }, [], (w) => {
      w.depthAnswer = () => new Promise((resolve) => { w.answerDepth = resolve; });
    }],
  ];
  for (const [name, run, expected, prepare] of cases) {
    const started = await start({ ...form }, undefined, prepare);
    await run(started);
    await started.clock.advanceTo(started.clock.time + 100000);
    assert.deepEqual(started.window.notices, expected, name);
  }
});

test('a notification that fails or throws never holds up the end dialogue', async () => {
  for (const failing of [() => Promise.reject(new Error('gone')), () => { throw new Error('gone'); }]) {
    const { window } = await start({ numSnaps: 1, snapsInterval: 1 }, undefined, (w) => {
      w.notifySeriesEnd = failing;
    });
    await window.finishSnapshot();
    assert.deepEqual(window.dialogue, ['completed', '1 snapshot was taken at intervals of 1 seconds.']);
  }
});

test('a failure\'s error waits until the native side has decided on its notification', async () => {
  // The native side reads the Settings panel's switch before it decides, which takes a turn of
  // the page's loop: the error, which waits for the user, must not overtake it.
  let decided;
  const { window } = await start({ numSnaps: 1, snapsInterval: 1 }, undefined, (w) => {
    w.notifySeriesEnd = () => new Promise((resolve) => {
      decided = () => { w.errorsWhenDecided = w.errorAlerts.length; resolve(true); };
    });
  });
  const taking = window.finishSnapshot({ Result: false, ErrorId: 56, ErrorMessage: 'failed' });
  await settle();
  assert.deepEqual(window.errorAlerts, [], 'no error before the notification is decided');
  decided();
  await taking;
  await settle();
  assert.equal(window.errorsWhenDecided, 0);
  assert.deepEqual(window.errorAlerts, [[56, 'failed']]);
});

test('every end of a series frees the machine for other runs, once, and none before it ends', async () => {
  const ends = [
    ['completed', async ({ clock, window }) => {
      await window.finishSnapshot();
      await clock.advanceTo(1000);
      await window.finishSnapshot();
    }],
    ['cancelled in the countdown', async ({ clock, window, sequence }) => {
      await window.finishSnapshot();
      sequence.cancelSnapping();
      await clock.advanceTo(2000);
    }],
    ['a failed take', async ({ window }) => {
      await window.finishSnapshot({ Result: false, ErrorId: 56, ErrorMessage: 'failed' });
    }],
    ['stopped and quit', async ({ clock, window, sequence }) => {
      await window.finishSnapshot();
      sequence.requestClose();
      sequence.stopAndQuit();
      await clock.advanceTo(2000);
    }],
  ];
  for (const [name, end] of ends) {
    const started = await start({ numSnaps: 2, snapsInterval: 1 });
    assert.equal(started.window.seriesEnds, undefined, `${name}: held while the series runs`);
    await end(started);
    assert.equal(started.window.seriesEnds, 1, name);
  }
  for (const [name, answer] of [
    ['a failed depth check', { Result: false, ErrorId: 68, ErrorMessage: 'Another Tarnwick run is taking snapshots' }],
    ['the depth limit', { Result: true, ErrorId: 0, ErrorMessage: '', WouldPassLimit: true, Depth: 250, SnapshotsLeft: 0, SnapshotsNeeded: 2 }],
  ]) {
    const { window } = await start({ numSnaps: 2, snapsInterval: 1 }, undefined, (w) => { w.depthAnswer = answer; });
    await settle();
    assert.equal(window.seriesEnds, 1, name);
  }
});
