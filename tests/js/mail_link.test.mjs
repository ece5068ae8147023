import assert from 'node:assert/strict';
import { test } from 'node:test';

import { supportMailLink, supportReportText } from '../../ui/mail_link.js';

const address = 'tarnwick-support@example.org';

test('the report link has the fixed subject and the body lines of the report', () => {
  assert.equal(
    supportMailLink(address, '1.0.0.15', 31, 'Exception in <<Tarnwick::AppConfig::SaveFormValues>>.\n\nCould not find "vm_name" in DOM.'),
    'mailto:tarnwick-support@example.org?subject=Tarnwick%20Error%20Report&body=' +
    'Application%20%3A%20Tarnwick%0D%0A' +
    'Application%20Version%20%3A%201.0.0.15%0D%0A' +
    'Error%20ID%20%3A%2031%0D%0A' +
    'Details%20%3A%20Exception%20in%20%3C%3CTarnwick%3A%3AAppConfig%3A%3ASaveFormValues%3E%3E.' +
    '%0D%0A%0D%0ACould%20not%20find%20%22vm_name%22%20in%20DOM.%0D%0A%0D%0A');
});

test('decoded, the body reads as the report with CR LF line ends', () => {
  const cases = [
    ['a < b\nc', 'a < b\r\nc'],
    ['x\r\ny', 'x\r\ny'],
    ['50% & more?=#', '50% & more?=#'],
    ['Größe: ünïcödé', 'Größe: ünïcödé'],
    ['', ''],
  ];
  for (const [message, details] of cases) {
    const link = supportMailLink(address, '1.0.0.15', 56, message);
    const query = new URLSearchParams(link.slice(link.indexOf('?')));
    assert.equal(query.get('subject'), 'Tarnwick Error Report');
    assert.equal(query.get('body'),
      `Application : Tarnwick\r\nApplication Version : 1.0.0.15\r\nError ID : 56\r\nDetails : ${details}\r\n\r\n`,
      JSON.stringify(message));
    assert.equal([...link.matchAll(/[?&]/g)].length, 2, 'no value adds a parameter of its own');
    assert.doesNotMatch(link, /[\s<>"]/, 'blanks, line breaks and markup characters are escaped');
  }
});

test('the report to copy by hand holds the address, the subject and the same body', () => {
  assert.equal(supportReportText(address, '2.0.0.1', 56, 'a < b\nc'),
    'To: tarnwick-support@example.org\nSubject: Tarnwick Error Report\n\n' +
    'Application : Tarnwick\nApplication Version : 2.0.0.1\nError ID : 56\nDetails : a < b\nc\n\n');
});
