import assert from 'node:assert/strict';
import { test } from 'node:test';

import { reselectMachine, selectionValue } from '../../ui/machines.js';

const listed = (...names) => names.map((text, index) => ({ text, value: String(index + 1) }));
const placeholder = [{ text: 'No machines found', value: '0' }];

test('after a refresh the remembered machine is selected while it is listed', () => {
  const cases = [
    // options, remembered name, selected index of the refresh (undefined: the refresh failed), expected
    ['listed, successful refresh', listed('A', 'B', 'C'), 'B', 1, 2],
    ['not listed, successful refresh', listed('A', 'B', 'C'), 'Z', 1, 1],
    ['nothing remembered', listed('A', 'B', 'C'), '', 1, 1],
    ['no machines', placeholder, 'B', 0, 0],
    ['the first of two equal names', listed('A', 'B', 'B'), 'B', 1, 2],
    ['names match as they are', listed('b', ' B', 'B '), 'B', 1, 1],
    ['an empty name is a name', listed('A', ''), '', 1, 2],
    ['markup characters in names', listed('A', '<b>&'), '<b>&', 1, 2],
    ['failed refresh, remembered machine still listed', listed('A', 'B', 'C'), 'C', undefined, 3],
    ['failed refresh, remembered machine not listed', listed('A', 'B', 'C'), 'Z', undefined, 0],
    ['failed first refresh', placeholder, 'B', undefined, 0],
  ];
  for (const [what, options, remembered, selectedIndex, expected] of cases)
    assert.equal(reselectMachine(options, remembered, selectedIndex), expected, what);
});

test('the list\'s value is the selected row\'s number, 0 without a selection', () => {
  const cases = [['3', 3], ['0', 0], [undefined, 0], [null, 0], ['x', 0], ['', 0], ['1.5', 0]];
  for (const [text, expected] of cases)
    assert.equal(selectionValue(text), expected, String(text));
});
