import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createTypeAhead, isTypeAheadKey, rowForKey, rowForTyped } from '../../ui/list_keys.js';

test('the arrows, Home, End and the page keys move the choice and stop at the ends', () => {
  const cases = [
    // key, current row, rows, rows shown at once, expected row
    ['ArrowDown', 0, 5, 3, 1],
    ['ArrowDown', 4, 5, 3, 4],
    ['ArrowUp', 2, 5, 3, 1],
    ['ArrowUp', 0, 5, 3, 0],
    ['Home', 3, 5, 3, 0],
    ['End', 1, 5, 3, 4],
    // A page moves by the rows shown less one, so that one row stays in sight.
    ['PageDown', 0, 10, 3, 2],
    ['PageDown', 8, 10, 3, 9],
    ['PageUp', 9, 10, 4, 6],
    ['PageUp', 1, 10, 4, 0],
    ['PageDown', 0, 10, 1, 1],
    ['PageDown', 0, 10, 0, 1],
    // Nothing chosen yet: every move starts at the top.
    ['ArrowDown', -1, 5, 3, 0],
    ['ArrowUp', -1, 5, 3, 0],
    ['PageUp', -1, 5, 3, 0],
    ['End', -1, 5, 3, 4],
    // A row beyond a list that shrank.
    ['ArrowUp', 7, 3, 3, 1],
    ['ArrowDown', 0, 1, 3, 0],
  ];
  for (const [key, current, count, pageRows, expected] of cases)
    assert.equal(rowForKey(key, current, count, pageRows), expected, `${key} from ${current} of ${count}`);
});

test('other keys and an empty list move nothing', () => {
  for (const key of ['a', 'Enter', ' ', 'Tab', 'ArrowLeft', 'ArrowRight'])
    assert.equal(rowForKey(key, 1, 5, 3), undefined, key);
  assert.equal(rowForKey('ArrowDown', -1, 0, 3), undefined);
  assert.equal(rowForKey('End', 0, 0, 3), undefined);
});

test('typed letters find the row whose name starts with them', () => {
  const names = ['Alpha', 'beta', 'Build Box', 'Bravo', 'Ubuntu 24.04', 'Über', ''];
  const cases = [
    // current row, typed, expected row
    [0, 'b', 1], // ignoring case
    [1, 'b', 2], // the same letter again goes on to the next
    [3, 'b', 1], // and round to the top
    [0, 'bu', 2],
    [2, 'bu', 2], // a longer prefix keeps the row while it matches
    [2, 'bui', 2],
    [0, 'build b', 2], // names with spaces
    [3, 'br', 3],
    [0, 'ü', 5],
    [0, 'UBU', 4],
    [-1, 'a', 0],
    [-1, 'alp', 0],
    [0, 'z', -1],
    [0, 'alphax', -1],
    [1, 'bb', 2], // a repeated letter cycles rather than looking for "bb"
    [4, '', -1],
  ];
  for (const [current, typed, expected] of cases)
    assert.equal(rowForTyped(names, current, typed), expected, `${typed} from ${current}`);
  assert.equal(rowForTyped([], 0, 'a'), -1);
});

test('letters typed in quick succession add up; a pause starts anew', () => {
  let clock = 1000;
  const typeAhead = createTypeAhead(() => clock, 700);
  assert.equal(typeAhead.isTyping(), false);
  assert.equal(typeAhead.add('b'), 'b');
  clock += 300;
  assert.equal(typeAhead.isTyping(), true);
  assert.equal(typeAhead.add('u'), 'bu');
  clock += 700;
  assert.equal(typeAhead.add('i'), 'bui');
  clock += 701;
  assert.equal(typeAhead.isTyping(), false);
  assert.equal(typeAhead.add('a'), 'a');
});

test('only plain characters type ahead; Space only while typing', () => {
  const key = (k, modifiers = {}) => ({ key: k, ctrlKey: false, altKey: false, metaKey: false, ...modifiers });
  const cases = [
    [key('a'), false, true],
    [key('Ü'), false, true],
    [key('7'), false, true],
    [key(' '), false, false],
    [key(' '), true, true],
    [key('a', { ctrlKey: true }), false, false],
    [key('a', { altKey: true }), true, false],
    [key('a', { metaKey: true }), false, false],
    [key('ArrowDown'), false, false],
    [key('Enter'), true, false],
    [key('Escape'), false, false],
  ];
  for (const [event, typing, expected] of cases)
    assert.equal(isTypeAheadKey(event, typing), expected, `${JSON.stringify(event)} typing=${typing}`);
});
