import assert from 'node:assert/strict';
import { test } from 'node:test';

import { secsToTimeStr } from '../../ui/time_text.js';

test('seconds read as hh:mm:ss with at least two digits a part', () => {
  const cases = [
    [0, '00:00:00'],
    [1, '00:00:01'],
    [59, '00:00:59'],
    [60, '00:01:00'],
    [300, '00:05:00'],
    [3599, '00:59:59'],
    [3600, '01:00:00'],
    [3661, '01:01:01'],
    [36000, '10:00:00'],
    [359999, '99:59:59'],
    [360000, '100:00:00'],
  ];
  for (const [seconds, expected] of cases)
    assert.equal(secsToTimeStr(seconds), expected, String(seconds));
});
