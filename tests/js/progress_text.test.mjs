import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  cancelledMessage, completedMessage, progressCaption, seriesEndNotice, snapshotWindowTexts, takePercent,
} from '../../ui/progress_text.js';

test('counts agree with their nouns and verbs, and the machine is named where known', () => {
  const cases = [
    // [text, expected]
    [progressCaption(1, 60, 'Build Box'), 'Taking 1 snapshot of "Build Box" at intervals of 60 seconds...'],
    [progressCaption(3, 1, 'Build Box'), 'Taking 3 snapshots of "Build Box" at intervals of 1 seconds...'],
    [progressCaption(3, 1, ''), 'Taking 3 snapshots at intervals of 1 seconds...'],
    [completedMessage(1, 300, 'Build Box'), '1 snapshot of "Build Box" was taken at intervals of 300 seconds.'],
    [completedMessage(2, 5, 'A'), '2 snapshots of "A" were taken at intervals of 5 seconds.'],
    [cancelledMessage(0, 4, 2, 'A'), '0 out of 4 snapshots of "A" were taken at intervals of 2 seconds.'],
    [cancelledMessage(1, 5, 2, 'A'), '1 out of 5 snapshots of "A" was taken at intervals of 2 seconds.'],
    [cancelledMessage(2, 5, 6, undefined), '2 out of 5 snapshots were taken at intervals of 6 seconds.'],
  ];
  for (const [text, expected] of cases)
    assert.equal(text, expected);
});

test('a name with quotes and markup is given back as it is, never interpreted', () => {
  assert.equal(completedMessage(2, 1, 'a "b" <i>c</i>'), '2 snapshots of "a "b" <i>c</i>" were taken at intervals of 1 seconds.');
});

test('the snapshot window names the machine, the snapshot about to be taken and its place in the series', () => {
  assert.deepEqual(snapshotWindowTexts({ VmName: 'Build Box', SnapsPrefix: 'nightly-', NumSnapsTaken: 2, NumSnapsTotal: 5 }),
    { machine: 'Build Box', snapshot: 'nightly-3', count: '3 of 5' });
  assert.deepEqual(snapshotWindowTexts({ VmName: 'A', SnapsPrefix: '', NumSnapsTaken: 0, NumSnapsTotal: 1 }),
    { machine: 'A', snapshot: '1', count: '1 of 1' });
  // a series that numbers on: the name's number, the position in the series
  assert.deepEqual(snapshotWindowTexts({ VmName: 'A', SnapsPrefix: 'nightly-', NumSnapsTaken: 1, NumSnapsTotal: 3, FirstNumber: 41 }),
    { machine: 'A', snapshot: 'nightly-42', count: '2 of 3' });
});

test("only VirtualBox's whole percentages from 0 to 100 are shown", () => {
  const cases = [[0, 0], [40, 40], [100, 100], ['70', null], [-1, null], [101, null], [12.5, null],
    [undefined, null], [null, null], ['', null], ['abc', null]];
  for (const [value, expected] of cases)
    assert.equal(takePercent(value), expected, String(value));
});

test('the notification at a series\' end: the heading with the machine, then a line per paragraph', () => {
  const cases = [
    // heading, paragraphs, machine, body
    ['Snapshots Sequence Completed', ['All snapshots have been completed.', '2 snapshots of "A" were taken.'], 'A',
      'Snapshots Sequence Completed – A\nAll snapshots have been completed.\n2 snapshots of "A" were taken.'],
    // the depth limit's dialogue has no fixed paragraph; no machine chosen names none
    ['Too Many Nested Snapshots', ['', 'This machine holds 250.', 'Delete some.'], '',
      'Too Many Nested Snapshots\nThis machine holds 250.\nDelete some.'],
  ];
  for (const [heading, lines, vmName, body] of cases)
    assert.equal(seriesEndNotice(heading, lines, vmName), body);
});
