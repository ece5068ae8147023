// Globals that native code calls through Window::CallFunction.
function addOne(n) { return n + 1; }
function echoAll(...values) { return values.length === 1 ? values[0] : values.map(String).join('|'); }
function typeOf(v) { return v === null ? 'null' : typeof v; }
function throws() { throw new Error('boom from script'); }
function settleLater(ms, value) { return new Promise((resolve) => setTimeout(() => resolve(value), ms)); }
function rejectLater(ms, text) { return new Promise((_, reject) => setTimeout(() => reject(new Error(text)), ms)); }
function never() { return new Promise(() => {}); }
// A script function that native code invokes later, with what it was called with.
window.received = [];
function remember(...values) { window.received.push(values); return values.length; }
// Opens the test dialogue and resolves with what it closed with.
function openDialog(params) { return view.dialog('dialog.html', params); }
document.addEventListener('DOMContentLoaded', () => view.ready());
