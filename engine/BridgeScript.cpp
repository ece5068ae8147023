#include "engine/BridgeScript.h"

namespace Tarnwick::Engine {

std::string BridgeScriptSource(const std::string& postMessage) {
    return R"JS(((postMessage) => {
'use strict';
if (window.__tarnwickBridge) return;
const functions = new Map();
const elements = new Map();
let nextId = 1;

function encode(v) {
    if (v === undefined || v === null) return {t: 'u'};
    switch (typeof v) {
    case 'boolean': return {t: 'b', v};
    case 'number':
        return Number.isInteger(v) && v >= -2147483648 && v <= 2147483647 ? {t: 'i', v: v | 0}
                                                                           : {t: 'd', v};
    case 'string': return {t: 's', v};
    case 'function': { const id = nextId++; functions.set(id, v); return {t: 'f', v: id}; }
    default: return {t: 's', v: String(v)};
    }
}
function decode(e) {
    switch (e.t) {
    case 'b': return !!e.v;
    case 'i': return e.v;
    case 'd': return Number(e.v);
    case 's': return e.v;
    case 'f': return functions.get(e.v);
    default: return undefined;
    }
}
const decodeAll = (json) => JSON.parse(json).map(decode);
const jsonOrUndefined = (v) => (v === undefined ? undefined : JSON.stringify(v));

// Services whose arguments or results are data rather than plain values cross as JSON text.
const dataArguments = {dialog: 1, close: 0};
async function call(name, args) {
    args = args.slice();
    if (name in dataArguments && args.length > dataArguments[name])
        args[dataArguments[name]] = jsonOrUndefined(args[dataArguments[name]]);
    const reply = JSON.parse(await postMessage({name, args: args.map(encode)}));
    if (reply.missing) throw new TypeError('view.' + name + ' is not a function');
    if ('error' in reply) throw new Error(reply.error);
    if ('json' in reply) return reply.json == null ? undefined : JSON.parse(reply.json);
    return decode(reply.value);
}

const view = new Proxy(Object.create(null), {
    get(_, name) {
        if (typeof name !== 'string' || name === 'then') return undefined;
        return (...args) => call(name, args);
    },
    set() { return false; },
});
Object.defineProperty(window, 'view', {value: view, writable: false, configurable: false});

function numberOrText(text) {
    if (text.trim() !== '') {
        const n = Number(text);
        if (Number.isFinite(n)) return n;
    }
    return text;
}
function valueOf(el) {
    if (el instanceof HTMLSelectElement) {
        const option = el.selectedOptions[0];
        return option ? numberOrText(option.value) : undefined;
    }
    if (el instanceof HTMLInputElement && el.type === 'number') return numberOrText(el.value);
    if ('value' in el && typeof el.value === 'string') return el.value;
    return el.textContent;
}
function keep(el) {
    if (!el) return {t: 'i', v: 0};
    const id = nextId++;
    elements.set(id, el);
    return {t: 'i', v: id};
}
function dom(op, id, json) {
    if (op === 'release') { elements.delete(id); return {t: 'u'}; }
    if (op === 'root') return keep(document.documentElement);
    const el = elements.get(id);
    if (!el) throw new Error('The element handle ' + id + ' is not valid.');
    if (op === 'steps') return steps(el, decodeAll(json));
    return operate(el, op, json ? decode(JSON.parse(json)) : undefined);
}
// Several operations in one call: [selector, operation, argument] after each other, each on the
// first element below `el` its selector finds. The answers of those done, ending before the
// first selector that finds nothing.
function steps(el, flat) {
    const answers = [];
    for (let i = 0; i + 2 < flat.length; i += 3) {
        const target = el.querySelector(String(flat[i]));
        if (!target) break;
        answers.push(operate(target, flat[i + 1], flat[i + 2]));
    }
    return answers;
}
function operate(el, op, arg) {
    switch (op) {
    case 'select': return keep(el.querySelector(String(arg)));
    case 'child': return keep(arg >= 0 ? el.children[arg] : null);
    case 'getValue': return encode(valueOf(el));
    case 'setValue':
        if ('value' in el) el.value = arg === undefined ? '' : String(arg);
        else el.textContent = String(arg);
        return {t: 'u'};
    case 'text': return encode(el.textContent ?? '');
    case 'checked': return encode(!!el.checked);
    case 'setChecked': el.checked = !!arg; return {t: 'u'};
    case 'setHtml': el.innerHTML = String(arg); return {t: 'u'};
    }
    throw new Error('Unknown element operation ' + op);
}
function invoke(id, json) {
    const f = functions.get(id);
    if (!f) throw new Error('The script function ' + id + ' is no longer available.');
    return encode(f.apply(undefined, decodeAll(json)));
}
async function callGlobal(name, json) {
    const f = globalThis[name];
    if (typeof f !== 'function') throw new TypeError(name + ' is not a function');
    return encode(await f.apply(undefined, decodeAll(json)));
}
Object.defineProperty(window, '__tarnwickBridge', {
    value: Object.freeze({encode, dom, invoke, callGlobal, closeRequested, focusEdge,
                          release: (id) => { functions.delete(id); },
                          counts: () => ({functions: functions.size, elements: elements.size})}),
    writable: false, configurable: false, enumerable: false});

// Window roles: a drag from a caption moves the window; clicks on the buttons act after the
// page's own handlers (listening on window, in the bubbling phase).
const roleOf = (target) => target instanceof Element ? target.closest('[data-window-role]') : null;
// A press on a caption that then drags moves the window (the window manager takes the pointer
// from there); a press that does not drag stays a click, so that a double click reaches the page.
let captionPress = null;
window.addEventListener('mousedown', (e) => {
    const el = roleOf(e.target);
    const role = el && e.button === 0 ? el.dataset.windowRole : '';
    captionPress = role === 'caption' ? {x: e.clientX, y: e.clientY} : null;
    // The undecorated window's resize edges: "resize-se" and the like.
    if (role.startsWith('resize-'))
        call('beginResize', [role.slice(7), Math.round(e.clientX), Math.round(e.clientY)]);
});
window.addEventListener('mousemove', (e) => {
    if (!captionPress) return;
    if (!(e.buttons & 1)) { captionPress = null; return; }
    if (Math.abs(e.clientX - captionPress.x) < 4 && Math.abs(e.clientY - captionPress.y) < 4) return;
    call('beginMove', [Math.round(captionPress.x), Math.round(captionPress.y)]);
    captionPress = null;
});
window.addEventListener('mouseup', () => { captionPress = null; });
// A user's request to close the window: the document may take it over (it cancels the event,
// to ask a question first); otherwise the window closes.
function closeRequested() {
    if (window.dispatchEvent(new Event('tarnwick-closerequest', {cancelable: true})))
        call('close', []);
}
window.addEventListener('click', (e) => {
    const el = roleOf(e.target);
    const role = el ? el.dataset.windowRole : '';
    if (role === 'minimize' || role === 'maximize') call(role, []);
    else if (role === 'close') closeRequested();
});

// Nothing dropped on a window navigates it (a dropped file or link would replace the document).
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => e.preventDefault());

// The keyboard never leaves the window: Tab past the last control comes round to the first,
// Shift+Tab before the first to the last. The engine would hand the focus to the window, which
// has nothing else to give it to; where a Tab reaches the page, the page comes round itself, and
// where the engine hands the focus out anyway the backend gives it back and calls focusEdge. Only
// what a user can reach counts: shown, enabled, not inert.
const tabbable = 'a[href], button, input:not([type="hidden"]), select, textarea, [tabindex]';
function reachable(el) {
    return el.tabIndex >= 0 && !el.disabled && !el.closest('[inert]') &&
           el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
}
const reachableControls = () => [...document.querySelectorAll(tabbable)].filter(reachable);
function focusEdge(backwards) {
    const order = reachableControls();
    if (order.length > 0) order[backwards ? order.length - 1 : 0].focus();
}
window.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey || e.defaultPrevented) return;
    const order = reachableControls();
    const at = order.indexOf(document.activeElement);
    const atEdge = e.shiftKey ? at <= 0 : at === -1 || at === order.length - 1;
    if (order.length === 0 || !atEdge) return;
    e.preventDefault();
    focusEdge(e.shiftKey);
});
}))JS" + ("(" + postMessage + ");\n");
}

} // namespace Tarnwick::Engine
