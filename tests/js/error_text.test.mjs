import assert from 'node:assert/strict';
import { test } from 'node:test';

import { errorDetailsMarkup, escapeMarkup, messageMarkup } from '../../ui/error_text.js';

test('reported texts are escaped so that markup in them shows literally', () => {
  const cases = [
    ['a < b', 'a &lt; b'],
    ['<script>alert(1)</script>', '&lt;script&gt;alert(1)&lt;/script&gt;'],
    ['Tom & Jerry', 'Tom &amp; Jerry'],
    ['&lt;', '&amp;lt;'],
    ['say "hi" \'there\'', 'say &quot;hi&quot; &#39;there&#39;'],
    ['', ''],
    [undefined, ''],
  ];
  for (const [text, expected] of cases)
    assert.equal(escapeMarkup(text), expected, String(text));
});

test('every line break of a message becomes a break element', () => {
  const cases = [
    ['a < b\nc', 'a &lt; b<br/>c'],
    ['Exception in <<X>>.\n\nDetails', 'Exception in &lt;&lt;X&gt;&gt;.<br/><br/>Details'],
    ['one\r\ntwo', 'one<br/>two'],
    ['trailing\n', 'trailing<br/>'],
    ['no break', 'no break'],
  ];
  for (const [text, expected] of cases)
    assert.equal(messageMarkup(text), expected, JSON.stringify(text));
});

test('the details are three paragraphs: version, error ID and the message', () => {
  assert.equal(errorDetailsMarkup('1.0.0.15', 56, 'a < b\nc'),
    '<p>Application Version : 1.0.0.15</p><p>Error ID : 56</p><p>Details : a &lt; b<br/>c</p>');
  assert.equal(errorDetailsMarkup('1.0.0.15', 31, ''),
    '<p>Application Version : 1.0.0.15</p><p>Error ID : 31</p><p>Details : </p>');
});
