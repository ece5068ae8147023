import assert from 'node:assert/strict';
import { test } from 'node:test';

import { platformNamesFor, showPlatformParts, vboxManagePath } from '../../ui/platform.js';

test('Windows and the other platforms name VBoxManage and its folder their own way', () => {
  const windows = platformNamesFor('Win32');
  assert.equal(windows.vboxManageName, 'VBoxManage.exe');
  assert.equal(windows.pathSeparator, '\\');
  assert.equal(windows.defaultVboxFolder, 'C:\\Program Files\\Oracle\\VirtualBox');
  for (const platform of ['Linux x86_64', 'Linux aarch64', 'FreeBSD amd64', '', undefined]) {
    const names = platformNamesFor(platform);
    assert.equal(names.vboxManageName, 'VBoxManage', String(platform));
    assert.equal(names.pathSeparator, '/');
    assert.equal(names.defaultVboxFolder, '/usr/bin');
  }
});

test('the checked path is the one the command runs: one trailing separator is dropped', () => {
  const linux = platformNamesFor('Linux x86_64');
  const windows = platformNamesFor('Win32');
  const cases = [
    [linux, '/usr/bin', '/usr/bin/VBoxManage'],
    [linux, '/usr/bin/', '/usr/bin/VBoxManage'],
    [linux, '/', '/VBoxManage'],
    [linux, '/opt/a "b"', '/opt/a "b"/VBoxManage'],
    [windows, 'C:\\Program Files\\Oracle\\VirtualBox', 'C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe'],
    [windows, 'C:\\VirtualBox\\', 'C:\\VirtualBox\\VBoxManage.exe'],
    [windows, 'C:\\VirtualBox/', 'C:\\VirtualBox\\VBoxManage.exe'],
  ];
  for (const [names, folder, expected] of cases)
    assert.equal(vboxManagePath(folder, names), expected, folder);
});

test('only the parts of a document for this platform show', () => {
  const part = (platform) => ({ dataset: { platform }, hidden: false });
  const parts = [part('windows'), part('linux'), part('windows'), part('')];
  const root = { querySelectorAll: (selector) => (selector === '[data-platform]' ? parts : []) };
  const shownOn = (platform) => {
    showPlatformParts(root, platformNamesFor(platform));
    return parts.map((p) => !p.hidden);
  };
  assert.deepEqual(shownOn('Win32'), [true, false, true, false]);
  assert.deepEqual(shownOn('Linux x86_64'), [false, true, false, false]);
});
