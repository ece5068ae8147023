import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  KeepNewestRange, NoMachinesText, NumSnapsRange, SnapsIntervalRange, SnapsTimeoutRange, browseCaption,
  isIntegerInRange, isKeepNewestUsable, machinesUnreachableText, missingVBoxManageAdvice, missingVBoxManageText,
  noMachinesText, rangeText, steppedValue,
} from '../../ui/validation.js';

test('an empty machine list says the native side\'s reason when the row carries one', () => {
  const reason = 'Tarnwick runs as SYSTEM, but VirtualBox keeps each user\'s machines apart';
  assert.equal(noMachinesText(reason), reason);
  // a row without the attribute, or with nothing in it
  for (const none of [undefined, null, '', '  '])
    assert.equal(noMachinesText(none), NoMachinesText, JSON.stringify(none));
});

test('range checks accept exactly the whole numbers from the minimum to the maximum', () => {
  const cases = [
    // range, field text, valid
    [NumSnapsRange, '1', true],
    [NumSnapsRange, '500', true],
    [NumSnapsRange, '10', true],
    [NumSnapsRange, '0', false],
    [NumSnapsRange, '501', false],
    [NumSnapsRange, '', false],
    [NumSnapsRange, '   ', false],
    [NumSnapsRange, '-1', false],
    [NumSnapsRange, '2.5', false],
    [NumSnapsRange, 'abc', false],
    // the number field hands over what the native side reads as a number
    [NumSnapsRange, '1e2', true],
    [NumSnapsRange, '010', true],
    [SnapsIntervalRange, '1', true],
    [SnapsIntervalRange, '36000', true],
    [SnapsIntervalRange, '36001', false],
    [SnapsIntervalRange, '0', false],
    [SnapsTimeoutRange, '10', true],
    [SnapsTimeoutRange, '600', true],
    [SnapsTimeoutRange, '5', false],
    [SnapsTimeoutRange, '601', false],
    [KeepNewestRange, '1', true],
    [KeepNewestRange, '250', true],
    [KeepNewestRange, '0', false],
    [KeepNewestRange, '251', false],
  ];
  for (const [range, text, valid] of cases)
    assert.equal(isIntegerInRange(text, range), valid, `${JSON.stringify(text)} in [${range.min},${range.max}]`);
});

test('"Snapshots to Keep" blocks a series only while "Keep Only the Newest" is on and the count is no whole number from 1 to 250', () => {
  const cases = [
    // switch on, field text, a series may start
    [false, '10', true],
    [false, '0', true],
    [false, '', true],
    [true, '10', true],
    [true, '1', true],
    [true, '250', true],
    [true, '0', false],
    [true, '251', false],
    [true, '', false],
    [true, '2.5', false],
    [true, 'ten', false],
  ];
  for (const [isOn, text, usable] of cases)
    assert.equal(isKeepNewestUsable(isOn, text), usable, `${isOn} ${JSON.stringify(text)}`);
  assert.equal(rangeText(KeepNewestRange), 'Must be integer in [1,250].');
});

test('the tooltips name the range and the platform\'s VBoxManage', () => {
  assert.equal(rangeText(NumSnapsRange), 'Must be integer in [1,500].');
  assert.equal(rangeText(SnapsIntervalRange), 'Must be integer in [1,36000].');
  assert.equal(rangeText(SnapsTimeoutRange), 'Must be integer in [10,600].');
  assert.equal(missingVBoxManageText('VBoxManage.exe'),
    'The specified path does not contain the "VBoxManage.exe" application.');
  assert.equal(missingVBoxManageText('VBoxManage'),
    'The specified path does not contain the "VBoxManage" application.');
  assert.equal(machinesUnreachableText('VBoxManage.exe'),
    '"VBoxManage.exe" path is incorrect so no attached virtual machines could be found.');
  assert.equal(browseCaption('VBoxManage.exe'), 'Select the location of VBoxManage.exe');
});

test('stepping moves by the field\'s step from the shown value and stays in range', () => {
  const cases = [
    // field text, step, steps, range, expected
    ['300', 30, 1, SnapsIntervalRange, 330],
    ['300', 30, -1, SnapsIntervalRange, 270],
    ['300', 30, 10, SnapsIntervalRange, 600],
    ['20', 30, -1, SnapsIntervalRange, 1],
    ['35990', 30, 1, SnapsIntervalRange, 36000],
    ['500', 1, 1, NumSnapsRange, 500],
    ['1', 1, -1, NumSnapsRange, 1],
    ['0', 1, 1, NumSnapsRange, 1],
    ['900', 1, -1, NumSnapsRange, 500],
    ['60', 10, 1, SnapsTimeoutRange, 70],
    ['', 10, 1, SnapsTimeoutRange, 10],
    ['', 10, -1, SnapsTimeoutRange, 600],
    ['7.6', 1, 1, NumSnapsRange, 8],
  ];
  for (const [text, step, steps, range, expected] of cases)
    assert.equal(steppedValue(text, step, steps, range), expected, `${JSON.stringify(text)} ${steps} x ${step}`);
});

test('a folder without VBoxManage says what to do, naming the folder when there is one', () => {
  assert.equal(missingVBoxManageAdvice('VBoxManage', '/usr/bin'),
    'No VBoxManage in /usr/bin: install VirtualBox or choose its folder with Browse...');
  assert.equal(missingVBoxManageAdvice('VBoxManage.exe', '  '),
    'No VBoxManage.exe: install VirtualBox or choose its folder with Browse...');
});
