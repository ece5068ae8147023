"""Drives the real tarnwick.exe under Wine as a user would, for the Windows end-to-end tests.

Wine has no WebView2 Runtime: the tests put the WebView2 stand-in (a WebView2Loader.dll that
shows every view as a page of a headless Chromium, over the DevTools protocol) beside
tarnwick.exe, start a Chromium for it and act on the pages through a DevTools connection of
their own: real mouse and key input events, the pages' accessibility tree to find controls by
role and name, and scripts only to read what a user would see.

Each test case gets a `World` of its own (`WindowsTestCase`; tools/take-screenshots-windows
uses one too):
- a folder with tarnwick.exe and the stand-in loader, the VBoxManage stand-in (`Standin`) and
  the file the launch recorder appends to;
- a Wine prefix cloned from a booted template made once per build (`WinePrefix`): its own
  wineserver, its own profile (so the settings file and Error.log are the case's own) and
  registry (the launch recorder as the handler of mailto, http and https; the desktop's app
  mode), all ended with the case;
- a private X display (Xvfb) with a window manager for Wine's windows (`PrivateDisplay`);
- a headless Chromium (`ChromiumSession` of tests/webview2-standin/chromium_session.py).

Every wait is bounded and polls the state it waits for (`wait_until`).
"""

import base64
import collections
import contextlib
import ctypes
import fcntl
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass
from pathlib import Path

import websocket

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / 'webview2-standin'))
sys.path.insert(0, str(HERE.parent / 'e2e'))
import app_records  # noqa: E402
from app_records import (  # noqa: E402,F401 (the cases' names)
    WAIT, ErrorLogEntry, Invocation, Snapshot, StandinRecords, Timeout, failed_run_text,
    parse_error_log, slow, wait_until)
from chromium_session import ChromiumSession  # noqa: E402


def _built(name):
    """A path the build hands the tests through the environment."""
    value = os.environ.get(name, '')
    return Path(value) if value else None


APP = _built('TARNWICK_WIN_APP')                              # build-win/app/tarnwick.exe
STANDIN_LOADER = _built('TARNWICK_WIN_STANDIN_LOADER')        # the stand-in WebView2Loader.dll
VBOXMANAGE_STANDIN = _built('TARNWICK_WIN_VBOXMANAGE')        # vboxmanage-standin.exe
LAUNCH_RECORDER = _built('TARNWICK_WIN_LAUNCH_RECORDER')      # e2e-windows-launch-recorder.exe
PREFIX_TEMPLATE = _built('TARNWICK_WIN_PREFIX_TEMPLATE')      # made on first use
SUPPORT_ADDRESS = os.environ.get('TARNWICK_SUPPORT_ADDRESS', '')

# The origin the stand-in gives the app's own scheme (this://app/ in the app) in Chromium.
APP_ORIGIN = 'https://this-app.invalid/'
# How the stand-in ends a process that broke WebView2's threading contract.
STANDIN_BREACH_EXIT_CODE = 86
STANDIN_BREACH_PREFIX = 'WebView2 stand-in:'


def holds(condition, seconds, interval=0.05, what='the condition'):
    """Checks that `condition` stays true for `seconds` (for what must not happen)."""
    deadline = time.monotonic() + seconds
    while True:
        if not condition():
            raise AssertionError(f'{what} no longer held')
        if time.monotonic() >= deadline:
            return
        time.sleep(interval)


def windows_path(path):
    """A Linux path as Windows programs under Wine name it (drive Z: is the root)."""
    return 'Z:' + str(Path(path).resolve()).replace('/', '\\')


# ---------------------------------------------------------------------------------------------
# Wine

# As tools/run-tests runs Wine, and winebrowser switched off: a launch that escaped the recorder
# fails instead of reaching the host's browser or mail program.
WINE_ENVIRONMENT = {
    'WINEARCH': 'win64',
    'WINEDEBUG': '-all',
    'WINEDLLOVERRIDES': 'mscoree,mshtml=,winedbg.exe=d,winebrowser.exe=d',
}
# Wine names the profile folder after the user; fixed, so the case knows where its files are.
WINE_USER = pwd.getpwuid(os.getuid()).pw_name
# Bumped when the template's contents change, so an older template is made again.
TEMPLATE_FORMAT = '1'
# Schemes whose "open" the recorder takes (Wine 8 reads HKCR from HKLM\Software\Classes only).
RECORDED_SCHEMES = ('mailto', 'http', 'https')


def _wine_environment(prefix, display=None, extra=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'TZ', 'WINEPREFIX', 'WINESERVER')}
    env.update(WINE_ENVIRONMENT)
    env['WINEPREFIX'] = str(prefix)
    env['USER'] = WINE_USER
    if display:
        env['DISPLAY'] = display
    env.update(extra or {})
    return env


def _run_quietly(argv, env, timeout=60, cwd=None):
    """Runs a Wine program with its output in files: Wine's helper processes inherit the first
    program's output handles and would hold a pipe open for ever. Returns (code, out, err)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              timeout=timeout, cwd=cwd).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def _template_stamp():
    version = subprocess.run(['wine', '--version'], capture_output=True, text=True,
                             stdin=subprocess.DEVNULL).stdout.strip()
    return f'{TEMPLATE_FORMAT}\n{version}\n{LAUNCH_RECORDER}\n{WINE_USER}\n'


def _make_template(template):
    """Boots a prefix and registers the launch recorder; made once, then cloned by every case."""
    stamp_file = template / '.tarnwick-e2e-stamp'
    stamp = _template_stamp()
    if stamp_file.exists() and stamp_file.read_text() == stamp:
        return
    building = template.with_name(template.name + '.building')
    shutil.rmtree(building, ignore_errors=True)
    building.mkdir(parents=True)
    env = _wine_environment(building)
    code, _, err = _run_quietly(['wineboot', '-i'], env, timeout=300)
    if code != 0:
        raise RuntimeError(f'wineboot -i failed ({code}): {err.decode(errors="replace")}')
    command = f'"{windows_path(LAUNCH_RECORDER)}" "%1"'
    for scheme in RECORDED_SCHEMES:
        code, _, err = _run_quietly(['wine', 'reg', 'add', rf'HKLM\Software\Classes\{scheme}\shell\open\command',
                                     '/ve', '/d', command, '/f'], env)
        if code != 0:
            raise RuntimeError(f'registering the launch recorder failed: {err.decode(errors="replace")}')
    # The registry reaches its files when the server ends.
    _run_quietly(['wineserver', '-w'], env, timeout=120)
    (building / '.tarnwick-e2e-stamp').write_text(stamp)
    shutil.rmtree(template, ignore_errors=True)
    building.rename(template)


def clone_template(target):
    """A prefix of the case's own, cloned from the booted template. The template is made on
    first use under an exclusive lock (parallel cases wait for it) and cloned under a shared one
    (never remade while a case copies it)."""
    template = PREFIX_TEMPLATE
    template.parent.mkdir(parents=True, exist_ok=True)
    with open(template.with_name(template.name + '.lock'), 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        _make_template(template)
        fcntl.flock(lock, fcntl.LOCK_SH)
        clone_prefix(template, target)


# Files at least this big are shared with the template by a hard link: Wine only reads them (the
# programs and libraries of drive_c/windows). Smaller ones, the registry among them, are copied.
LINK_AT_LEAST = 256 * 1024


def clone_prefix(template, target):
    """A prefix of the case's own in ~0.1 s instead of a boot's 5-10 s."""
    for folder, folders, files in os.walk(template):
        relative = Path(folder).relative_to(template)
        (target / relative).mkdir(parents=True, exist_ok=True)
        for name in folders + files:
            source = Path(folder) / name
            destination = target / relative / name
            if source.is_symlink():
                os.symlink(os.readlink(source), destination)
            elif name in files:
                if source.stat().st_size >= LINK_AT_LEAST and not name.endswith('.reg'):
                    try:
                        os.link(source, destination)
                        continue
                    except OSError:  # another file system
                        pass
                shutil.copy2(source, destination)
    (target / '.tarnwick-e2e-stamp').unlink(missing_ok=True)


class WinePrefix:
    """The case's own Wine prefix and its wineserver, on the case's display."""

    def __init__(self, path, display):
        self.path = Path(path)
        self.display = display
        clone_template(self.path)
        self.started = False

    def environment(self, extra=None):
        return _wine_environment(self.path, self.display, extra)

    def start_server(self):
        """A server that stays up between the case's programs (each would otherwise start the
        session's helpers again, about a second each time)."""
        subprocess.run(['wineserver', '-p'], env=self.environment(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=30)
        self.started = True

    def run(self, argv, timeout=60, extra=None, cwd=None):
        """Runs a Windows program to its end: (exit code, stdout bytes, stderr bytes)."""
        return _run_quietly(['wine', *map(str, argv)], self.environment(extra), timeout, cwd)

    def set_dark_mode(self, dark):
        """Windows' app mode, which WebView2 pages follow (prefers-color-scheme)."""
        code, _, err = self.run(['reg', 'add', r'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize',
                                 '/v', 'AppsUseLightTheme', '/t', 'REG_DWORD', '/d', '0' if dark else '1', '/f'])
        if code != 0:
            raise RuntimeError(f'setting the app mode failed: {err!r}')

    def data_folder(self):
        """Tarnwick's folder in the profile's LocalAppData."""
        return self.path / 'drive_c' / 'users' / WINE_USER / 'AppData' / 'Local' / 'Brackenholt' / 'Tarnwick'

    def processes(self):
        """Linux processes of this prefix (Wine passes WINEPREFIX to every process it starts)."""
        mark = f'WINEPREFIX={self.path}'.encode()
        found = []
        for entry in Path('/proc').iterdir():
            if not entry.name.isdigit():
                continue
            try:
                if mark in (entry / 'environ').read_bytes().split(b'\0'):
                    found.append(int(entry.name))
            except OSError:
                continue
        return found

    def end(self):
        """Ends every process of the prefix and its server; returns the pids that had to be
        killed by hand afterwards (none, normally)."""
        if self.started:
            subprocess.run(['wineserver', '-k'], env=self.environment(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        left = []
        with contextlib.suppress(Timeout):
            wait_until(lambda: not self.processes(), timeout=5, what='the prefix processes gone')
        for pid in self.processes():
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
                left.append(pid)
        return left


# ---------------------------------------------------------------------------------------------
# The display

class PrivateDisplay:
    """Xvfb on a free display number (-displayfd), once a client can connect to it.

    -noreset: the server would otherwise reset when its last client leaves, and hang up on one
    that connects meanwhile."""

    def __init__(self):
        for _attempt in range(3):
            read_end, write_end = os.pipe()
            self.server = subprocess.Popen(
                ['Xvfb', '-displayfd', str(write_end), '-noreset', '-screen', '0', '1280x1024x24',
                 '-nolisten', 'tcp'],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as numbers:
                number = numbers.readline().strip()
            self.name = f':{number}'
            if number and subprocess.run(['xdpyinfo', '-display', self.name], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL).returncode == 0:
                self.manager = self._start_window_manager()
                return
            self.stop()
        raise RuntimeError('no usable Xvfb display')

    def _start_window_manager(self):
        """openbox, without key bindings of its own: Wine waits up to two seconds for a window
        manager to confirm every window it hides (each closed dialogue) when there is none."""
        env = dict(os.environ, DISPLAY=self.name)
        manager = subprocess.Popen(['openbox', '--sm-disable', '--config-file', str(HERE / 'openbox-rc.xml')],
                                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_until(lambda: subprocess.run(['wmctrl', '-m'], env=env, capture_output=True).returncode == 0,
                   what='the window manager')
        return manager

    def stop(self):
        manager = getattr(self, 'manager', None)
        if manager is not None:
            manager.terminate()
            try:
                manager.wait(timeout=10)
            except subprocess.TimeoutExpired:
                manager.kill()
                manager.wait()
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()

    def x(self, *argv):
        """An X client program's output on this display ('' when it fails)."""
        env = dict(os.environ, DISPLAY=self.name)
        return subprocess.run(list(map(str, argv)), env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL).stdout.strip()

    def windows(self):
        """The viewable top-level windows, as {id: title}."""
        ids = self.x('xdotool', 'search', '--onlyvisible', '--name', '').split()
        return {int(wid): self.x('xdotool', 'getwindowname', wid) for wid in ids}

    def window_titled(self, title, timeout=WAIT):
        return wait_until(lambda: next((wid for wid, name in self.windows().items() if name == title), None),
                          timeout, what=lambda: f'the X window "{title}" (shown: {sorted(self.windows().values())})')

    def send_delete_window(self, wid):
        """What a window manager sends for its close button: WM_PROTOCOLS / WM_DELETE_WINDOW."""
        _send_client_message(self.name, wid, 'WM_PROTOCOLS', 'WM_DELETE_WINDOW')

    def key(self, wid, *keys):
        """Real key presses (XTEST) into the window, given the X focus first."""
        self.x('xdotool', 'windowfocus', '--sync', wid)
        self.x('xdotool', 'key', '--clearmodifiers', *keys)


def _send_client_message(display_name, wid, message_type, atom):
    """Sends a 32-bit ClientMessage carrying `atom` to an X window (no python-xlib here)."""
    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                    ('display', ctypes.c_void_p), ('window', ctypes.c_ulong),
                    ('message_type', ctypes.c_ulong), ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]

    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f'cannot open display {display_name}')
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.display = display
        event.xclient.window = wid
        event.xclient.message_type = x11.XInternAtom(display, message_type.encode(), 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, atom.encode(), 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, wid, 0, 0, ctypes.byref(event)):
            raise RuntimeError('XSendEvent failed')
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


# ---------------------------------------------------------------------------------------------
# Files the app writes

@dataclass
class Settings(app_records.Settings):
    vbox_path: str = r'C:\Program Files\Oracle\VirtualBox'


def shown_details(error):
    """The reported text as the error window shows it (its "Details : " paragraph); None
    before it is shown."""
    for text in error.paragraphs():
        if text.startswith('Details : '):
            return text[len('Details : '):]
    return None


# ---------------------------------------------------------------------------------------------
# The VBoxManage stand-in

class Standin(StandinRecords):
    """The Windows stand-in installed as <folder>/VBoxManage.exe, its state beside it; every
    command runs the real program under the case's Wine."""

    def __init__(self, prefix, folder, windows_folder=None):
        self.prefix = prefix
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.executable = self.folder / 'VBoxManage.exe'
        shutil.copy2(VBOXMANAGE_STANDIN, self.executable)
        # How tarnwick.exe names the folder.
        self.windows_folder = windows_folder or windows_path(self.folder)
        self.last_run = 0.0

    # Each command starts a Windows program: waits that poll the stand-in would otherwise keep
    # Wine starting programs and slow down the app they watch.
    LEAST_INTERVAL = 0.2

    def command(self, *args):
        time.sleep(max(0.0, self.last_run + self.LEAST_INTERVAL - time.monotonic()))
        self.last_run = time.monotonic()
        code, out, err = self.prefix.run([self.executable, *args])
        if code != 0:
            raise RuntimeError(f'VBoxManage.exe {" ".join(args)}: exit {code}, {err!r}')
        return out.decode('utf-8', 'replace')


# ---------------------------------------------------------------------------------------------
# The DevTools protocol

class CdpError(RuntimeError):
    pass


class TargetClosed(CdpError):
    """The page closed while a command to it waited for its answer (which never comes)."""


class Browser:
    """The test's own DevTools connection to the browser the stand-in drives. Commands are
    answered in order on one socket; events that arrive meanwhile are kept in `events`."""

    def __init__(self, ws_url):
        # No Origin header: Chromium refuses WebSocket clients that send one it was not told of.
        self.socket = websocket.create_connection(ws_url, timeout=WAIT, suppress_origin=True)
        self.next_id = 0
        self.events = collections.deque(maxlen=5000)

    def call(self, method, params=None, session=None, timeout=WAIT):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise Timeout(f'no answer to {method} within {timeout} s')
            self.socket.settimeout(remaining)
            try:
                reply = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                continue
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise CdpError(f'{method}: {reply["error"]}')
                return reply.get('result', {})
            if 'method' in reply:
                self.events.append(reply)
                if (session and reply['method'] == 'Target.detachedFromTarget'
                        and reply['params'].get('sessionId') == session):
                    raise TargetClosed(f'{method}: the page closed meanwhile')

    def pages(self):
        """The page targets of the app's documents: [(target info)]."""
        infos = self.call('Target.getTargets')['targetInfos']
        return [i for i in infos if i['type'] == 'page' and i['url'].startswith(APP_ORIGIN)]

    def page(self, document=None, title=None, timeout=WAIT):
        """The one page showing `document` (e.g. 'main.html') or titled `title`, attached."""
        def matching():
            found = [i for i in self.pages()
                     if (document is None or i['url'].split('?')[0].split('#')[0] == APP_ORIGIN + document)
                     and (title is None or i['title'] == title)]
            return found[0] if len(found) == 1 else None
        info = wait_until(matching, timeout, what=lambda: f'the page document={document!r} title={title!r} '
                                                          f'(pages: {[(i["url"], i["title"]) for i in self.pages()]})')
        return Page(self, info['targetId'])

    def has_page(self, document=None, title=None):
        return any((document is None or i['url'].startswith(APP_ORIGIN + document))
                   and (title is None or i['title'] == title) for i in self.pages())

    def close(self):
        with contextlib.suppress(Exception):
            self.socket.close()


# Keys by the names xdotool uses: (key, code, Windows virtual-key code, text).
KEYS = {
    'Tab': ('Tab', 'Tab', 9, None),
    'Return': ('Enter', 'Enter', 13, '\r'),
    'space': (' ', 'Space', 32, ' '),
    'Escape': ('Escape', 'Escape', 27, None),
    'BackSpace': ('Backspace', 'Backspace', 8, None),
    'Delete': ('Delete', 'Delete', 46, None),
    'F5': ('F5', 'F5', 116, None),
    'Left': ('ArrowLeft', 'ArrowLeft', 37, None),
    'Up': ('ArrowUp', 'ArrowUp', 38, None),
    'Right': ('ArrowRight', 'ArrowRight', 39, None),
    'Down': ('ArrowDown', 'ArrowDown', 40, None),
    'Home': ('Home', 'Home', 36, None),
    'End': ('End', 'End', 35, None),
}
# name: (CDP modifier bit, key, code, virtual-key code)
MODIFIERS = {
    'alt': (1, 'Alt', 'AltLeft', 18),
    'ctrl': (2, 'Control', 'ControlLeft', 17),
    'shift': (8, 'Shift', 'ShiftLeft', 16),
}


def _key_of(name, shifted):
    if name in KEYS:
        return KEYS[name]
    if len(name) == 1 and name.isalnum():
        char = name.upper() if shifted else name
        code = f'Key{name.upper()}' if name.isalpha() else f'Digit{name}'
        return char, code, ord(name.upper()), char
    raise ValueError(f'unknown key {name!r}')


@dataclass
class Element:
    """One node of a page's accessibility tree, as it was when it was looked up."""
    page: 'Page'
    backend_id: int
    role: str
    name: str
    value: str | None
    properties: dict

    def state(self, name, default=None):
        return self.properties.get(name, default)

    @property
    def enabled(self):
        return not self.state('disabled', False)

    @property
    def invalid(self):
        return self.state('invalid', 'false') not in ('false', False)

    def call(self, function, *args):
        """Runs `function` (a script function's text) with the element as `this`; its value."""
        object_id = self.page.call('DOM.resolveNode', {'backendNodeId': self.backend_id})['object']['objectId']
        result = self.page.call('Runtime.callFunctionOn', {
            'objectId': object_id, 'functionDeclaration': function, 'returnByValue': True,
            'awaitPromise': True, 'arguments': [{'value': a} for a in args]})
        if 'exceptionDetails' in result:
            raise CdpError(f'script failed: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def attribute(self, name):
        return self.call('function(name) { return this.getAttribute(name); }', name)

    def text(self):
        """What the element shows: a field's value, otherwise its rendered text."""
        return self.call('function() { return "value" in this && this.tagName !== "BUTTON" '
                         '? this.value : this.innerText; }')

    def paragraphs(self):
        """The shown paragraphs below the element, their texts as rendered."""
        return self.call('function() { return Array.from(this.querySelectorAll("p"))'
                         '.filter((p) => p.getClientRects().length > 0).map((p) => p.innerText)'
                         '.filter((text) => text !== ""); }')

    def find_all(self, role=None, name=None):
        """Shown elements below this one."""
        return self.page.find_all(role, name, below=self.backend_id)

    def find(self, role=None, name=None, timeout=WAIT):
        return self.page.find(role, name, timeout, below=self.backend_id)

    def centre(self):
        self.page.call('DOM.scrollIntoViewIfNeeded', {'backendNodeId': self.backend_id})
        quads = self.page.call('DOM.getContentQuads', {'backendNodeId': self.backend_id})['quads']
        if not quads:
            raise CdpError(f'{self.role} {self.name!r} is not rendered')
        quad = quads[0]
        return sum(quad[0::2]) / 4, sum(quad[1::2]) / 4


def _properties(node):
    properties = {}
    for prop in node.get('properties', []):
        properties[prop['name']] = prop.get('value', {}).get('value')
    return properties


class Page:
    """A page target (one WebView2 view of the app), attached with a flattened session of the
    test's own."""

    def __init__(self, browser, target_id):
        self.browser = browser
        self.target_id = target_id
        self.session = browser.call('Target.attachToTarget', {'targetId': target_id, 'flatten': True})['sessionId']
        # The accessibility queries answer only with these on.
        self.call('DOM.enable')
        self.call('Accessibility.enable')

    def call(self, method, params=None, timeout=WAIT):
        return self.browser.call(method, params, self.session, timeout)

    def info(self):
        return self.browser.call('Target.getTargetInfo', {'targetId': self.target_id})['targetInfo']

    def exists(self):
        return any(i['targetId'] == self.target_id for i in self.browser.pages())

    def title(self):
        return self.info()['title']

    def evaluate(self, expression):
        """Reads something from the page (never used to act on it)."""
        result = self.call('Runtime.evaluate', {'expression': expression, 'returnByValue': True,
                                                'awaitPromise': True})
        if 'exceptionDetails' in result:
            raise CdpError(f'{expression}: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def document_id(self):
        """The main frame's loader: a new one for every document the page loads (a reload too)."""
        return self.call('Page.getFrameTree')['frameTree']['frame']['loaderId']

    def is_ready(self):
        """The main document has been filled and checked (its body no longer busy)."""
        return self.evaluate('document.readyState === "complete" && '
                             'document.body && document.body.getAttribute("aria-busy") !== "true"')

    # -- the accessibility tree --
    def find_all(self, role=None, name=None, below=None):
        """Shown elements of the document (or below the node `below`) by role and accessible name."""
        root = below or self.call('DOM.getDocument', {'depth': 0})['root']['backendNodeId']
        query = {'backendNodeId': root}
        if role is not None:
            query['role'] = role
        if name is not None:
            query['accessibleName'] = name
        nodes = self.call('Accessibility.queryAXTree', query)['nodes']
        return [Element(self, node['backendDOMNodeId'], node.get('role', {}).get('value'),
                        node.get('name', {}).get('value', ''), node.get('value', {}).get('value'),
                        _properties(node))
                for node in nodes if not node.get('ignored') and 'backendDOMNodeId' in node]

    def find(self, role=None, name=None, timeout=WAIT, below=None):
        """The one shown element that matches, waiting until it appears."""
        def one():
            matches = self.find_all(role, name, below)
            return matches[0] if len(matches) == 1 else None
        return wait_until(one, timeout, what=f'one element role={role} name={name!r}')

    def is_shown(self, role, name):
        return len(self.find_all(role, name)) == 1

    def button(self, name, timeout=WAIT):
        return self.find('button', name, timeout)

    def dialog(self, name, timeout=WAIT):
        return self.find('dialog', name, timeout)

    def machines(self):
        """The machine list's rows, and the selected one (None without a selection)."""
        rows = self.find('listbox', 'Virtual Machine Name').call(
            'function() { return Array.from(this.querySelectorAll("[role=option]"), '
            '(row) => [row.textContent, row.getAttribute("aria-selected") === "true"]); }')
        selected = [name for name, is_selected in rows if is_selected]
        return [name for name, _ in rows], (selected[0] if selected else None)

    def paragraphs(self):
        """The document's shown paragraphs."""
        return self.find('RootWebArea').paragraphs()

    def focused(self):
        """The element that has the keyboard focus in the document, if any (a list box with an
        active row counts as the list)."""
        result = self.call('Runtime.evaluate', {
            'expression': 'document.activeElement && document.activeElement !== document.body '
                          '? document.activeElement : null'})
        object_id = result['result'].get('objectId')
        if not object_id:
            return None
        backend = self.call('DOM.describeNode', {'objectId': object_id})['node']['backendNodeId']
        nodes = self.call('Accessibility.getPartialAXTree', {'backendNodeId': backend,
                                                             'fetchRelatives': False})['nodes']
        node = next((n for n in nodes if n.get('backendDOMNodeId') == backend), None)
        if node is None:
            return None
        return Element(self, backend, node.get('role', {}).get('value'), node.get('name', {}).get('value', ''),
                       node.get('value', {}).get('value'), _properties(node))

    def focused_name(self):
        element = self.focused()
        return element.name if element else None

    def wait_focused(self, name, timeout=10, what=None):
        wait_until(lambda: self.focused_name() == name, timeout,
                   what=what or (lambda: f'{name!r} focused (now {self.focused_name()!r})'))

    # -- input, as a user gives it --
    def click(self, element, button='left'):
        """A real pointer click in the middle of the element (whatever lies on top takes it)."""
        x, y = element.centre()
        buttons = {'left': 1, 'right': 2, 'middle': 4}[button]
        self._input('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': x, 'y': y})
        self._input('Input.dispatchMouseEvent', {'type': 'mousePressed', 'x': x, 'y': y, 'button': button,
                                                 'buttons': buttons, 'clickCount': 1})
        self._input('Input.dispatchMouseEvent', {'type': 'mouseReleased', 'x': x, 'y': y, 'button': button,
                                                 'buttons': 0, 'clickCount': 1}, may_close=True)

    def key(self, *combos):
        """Key presses by xdotool's names, a combination joined with '+': 'shift+Tab', 'ctrl+r'."""
        for combo in combos:
            *held, name = combo.split('+')
            modifiers = 0
            for modifier in held:
                bit, key, code, vk = MODIFIERS[modifier.lower()]
                modifiers |= bit
                self._key_event('rawKeyDown', key, code, vk, None, modifiers)
            key, code, vk, text = _key_of(name, bool(modifiers & 8))
            # With Ctrl or Alt held a key types nothing.
            if modifiers & 3:
                text = None
            self._key_event('keyDown' if text else 'rawKeyDown', key, code, vk, text, modifiers)
            self._key_event('keyUp', key, code, vk, None, modifiers)
            for modifier in reversed(held):
                bit, key, code, vk = MODIFIERS[modifier.lower()]
                modifiers &= ~bit
                self._key_event('keyUp', key, code, vk, None, modifiers)

    def type_text(self, text):
        """Types the text a key at a time (each character's keydown, keypress and input)."""
        for char in text:
            self._key_event('keyDown', char, '', ord(char.upper()) if char.isalnum() else 0, char, 0)
            self._key_event('keyUp', char, '', ord(char.upper()) if char.isalnum() else 0, None, 0)

    def _key_event(self, kind, key, code, vk, text, modifiers):
        event = {'type': kind, 'key': key, 'code': code, 'windowsVirtualKeyCode': vk,
                 'nativeVirtualKeyCode': vk, 'modifiers': modifiers}
        if text:
            event['text'] = text
            event['unmodifiedText'] = text
        self._input('Input.dispatchKeyEvent', event, may_close=kind == 'keyUp')

    def _input(self, method, event, may_close=False):
        """Sends one input event; the release of a key or button that closed the window finds
        the page gone, as a user's would."""
        try:
            self.call(method, event)
        except TargetClosed:
            pass  # this event closed it
        except CdpError as error:
            if not (may_close and 'Session with given id not found' in str(error)):
                raise

    def type_into(self, field, text, leave_with='Tab'):
        """Replaces a field's text as a user would: click in it, select all, type, leave."""
        self.click(field)
        wait_until(lambda: self.focused() is not None and self.focused().backend_id == field.backend_id,
                   what='the field focused')
        self.key('ctrl+a', 'BackSpace')
        wait_until(lambda: field.text() == '', what='an empty field')
        self.type_text(text)
        wait_until(lambda: field.text() == text, what=f'the field to show {text!r}')
        if leave_with:
            self.key(leave_with)

    # -- pictures --
    def screenshot(self, path):
        data = self.call('Page.captureScreenshot', {'format': 'png'})['data']
        Path(path).write_bytes(base64.b64decode(data))

    def crash(self):
        """Ends the page's render process, as a crash would."""
        # The renderer ends before it can answer.
        with contextlib.suppress(CdpError, Timeout):
            self.call('Page.crash', timeout=1)


def flagged_fields(page):
    """What the form flags, for a failure's message: [(field, its tooltip)], and the platform the
    page believes it runs on (it picks VBoxManage's name and the path separator by it)."""
    try:
        flagged = page.evaluate(
            'Array.from(document.querySelectorAll(".input_holder"))'
            '.filter((holder) => holder.querySelector("[aria-invalid=true]"))'
            '.map((holder) => [holder.id, holder.querySelector("[role=tooltip]")?.textContent ?? ""])')
        return f'flagged: {flagged}; navigator.platform: {page.evaluate("navigator.platform")!r}'
    except Exception as error:  # only a message
        return f'(the form could not be read: {error!r})'


# ---------------------------------------------------------------------------------------------
# tarnwick.exe

class App:
    """One run of tarnwick.exe under the case's Wine, its output in files."""

    def __init__(self, world, extra_env=None):
        self.world = world
        world.runs += 1
        self.output_path = world.folder / f'tarnwick-{world.runs}.out'
        self.error_path = world.folder / f'tarnwick-{world.runs}.err'
        env = world.prefix.environment({
            'TARNWICK_WEBVIEW2_STANDIN_CDP': world.chromium.browser_ws_url,
            'TARNWICK_E2E_LAUNCH_RECORD': windows_path(world.launch_record),
            **(extra_env or {})})
        with open(self.output_path, 'wb') as out, open(self.error_path, 'wb') as err:
            self.process = subprocess.Popen(['wine', str(world.app_folder / 'tarnwick.exe')], env=env,
                                            cwd=world.app_folder, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=err, start_new_session=True)
        self.main = None

    # -- what it said --
    def output(self):
        return (self.output_path.read_bytes() + self.error_path.read_bytes()).decode('utf-8', 'replace')

    def standin_breaches(self):
        """The stand-in's lines about the app breaking WebView2's threading contract."""
        return [line for line in self.error_path.read_bytes().decode('utf-8', 'replace').splitlines()
                if line.startswith(STANDIN_BREACH_PREFIX)]

    def describe(self):
        running = self.process.poll() is None
        return (f'tarnwick.exe {"was running" if running else f"had ended with {self.process.returncode}"}; '
                f'its output: {self.output()[-3000:]!r}')

    # -- its windows --
    def wait_for_main(self, timeout=40.0):
        """The main page, once its form has been filled and checked."""
        try:
            self.main = self.world.browser.page('main.html', timeout=timeout)
            wait_until(self.main.is_ready, timeout, what='the form ready')
        except Timeout as timed_out:
            raise Timeout(f'{timed_out}; {self.describe()}') from None
        return self.main

    def wait_valid_form(self, timeout=WAIT):
        """Waits until the form can start a series (Take Snapshots enabled)."""
        main = self.main
        wait_until(lambda: main.button('Take Snapshots').enabled, timeout,
                   what=lambda: f'a valid form; {flagged_fields(main)}')

    def page(self, title, timeout=WAIT):
        """The dialogue window's page titled `title` (its document's title)."""
        return self.world.browser.page(title=title, timeout=timeout)

    def has_page(self, title):
        return self.world.browser.has_page(title=title)

    def main_window(self, timeout=WAIT):
        """The main window's X window (Wine's window of its top-level HWND): the app's one window
        that is transient for no other (dialogue windows are owned by their opener)."""
        display = self.world.display

        def find_main():
            found = [wid for wid in display.windows()
                     if 'tarnwick.exe' in display.x('xprop', '-id', wid, 'WM_CLASS')
                     and 'window id #' not in display.x('xprop', '-id', wid, 'WM_TRANSIENT_FOR')]
            return found[0] if len(found) == 1 else None
        return wait_until(find_main, timeout, what=lambda: f'the main window (shown: {display.windows()})')

    def window_title(self, wid):
        return self.world.display.x('xdotool', 'getwindowname', wid)

    def close_by_window_manager(self):
        """The close a window manager's title bar button asks for."""
        self.world.display.send_delete_window(self.main_window())

    def close_by_alt_f4(self):
        self.world.display.key(self.main_window(), 'alt+F4')

    # -- its end --
    def wait_for_exit(self, timeout=WAIT):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f'tarnwick.exe did not exit within {timeout} s; {self.describe()}') from None
        self.world.check_contract(self)
        return code

    def kill(self):
        if self.process.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


# ---------------------------------------------------------------------------------------------
# A world of its own, and the test case base

class StandinBreach(AssertionError):
    """The stand-in caught tarnwick.exe breaking WebView2's threading contract."""


class World:
    """Everything one case (or one screenshot run) needs, ended in reverse order by close():
    a private display with a window manager, a Wine prefix of its own, Chromium, tarnwick.exe's
    folder with the stand-in loader, the VBoxManage stand-in in <folder>/virtualbox (or where
    VirtualBox installs itself, `vbox_where_installed`), and the file the launch recorder appends
    to."""

    def __init__(self, dark_mode=False, vbox_where_installed=False):
        for name, path in (('TARNWICK_WIN_APP', APP), ('TARNWICK_WIN_STANDIN_LOADER', STANDIN_LOADER),
                           ('TARNWICK_WIN_VBOXMANAGE', VBOXMANAGE_STANDIN),
                           ('TARNWICK_WIN_LAUNCH_RECORDER', LAUNCH_RECORDER),
                           ('TARNWICK_WIN_PREFIX_TEMPLATE', PREFIX_TEMPLATE)):
            if path is None or (name != 'TARNWICK_WIN_PREFIX_TEMPLATE' and not path.exists()):
                raise RuntimeError(f'{name} names no built file ({path})')
        self.dark_mode = dark_mode
        self.vbox_where_installed = vbox_where_installed
        self.stack = contextlib.ExitStack()
        self.runs = 0
        self.apps = []

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exception):
        self.close()
        return False

    def close(self):
        self.stack.close()

    def _start(self):
        self.folder = Path(tempfile.mkdtemp(prefix='tarnwick-e2e-windows-'))
        self.stack.callback(self._remove_folder)
        self.launch_record = self.folder / 'launches'
        self.display = PrivateDisplay()
        self.stack.callback(self.display.stop)
        self.prefix = WinePrefix(self.folder / 'prefix', self.display.name)
        self.stack.callback(self._end_prefix)
        self.prefix.start_server()
        # The first program starts the session's helpers (about a second): meanwhile Chromium starts.
        if self.vbox_where_installed:
            # Where VirtualBox's installer puts it, on the prefix's drive C:.
            installed = self.prefix.path / 'drive_c' / 'Program Files' / 'Oracle' / 'VirtualBox'
            self.standin = Standin(self.prefix, installed, r'C:\Program Files\Oracle\VirtualBox')
        else:
            self.standin = Standin(self.prefix, self.folder / 'virtualbox')
        warming = subprocess.Popen(['wine', str(self.standin.executable), 'standin', 'reset'],
                                   env=self.prefix.environment(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.chromium = self.stack.enter_context(ChromiumSession(profile=self.folder / 'chromium-profile'))
        if warming.wait(timeout=60) != 0:
            raise RuntimeError('the VBoxManage stand-in did not reset its state')
        if self.dark_mode:
            self.prefix.set_dark_mode(True)
        self.browser = Browser(self.chromium.browser_ws_url)
        self.stack.callback(self.browser.close)
        self.app_folder = self.folder / 'app'
        self.app_folder.mkdir()
        shutil.copy2(APP, self.app_folder / 'tarnwick.exe')
        shutil.copy2(STANDIN_LOADER, self.app_folder / 'WebView2Loader.dll')

    def _remove_folder(self):
        if os.environ.get('TARNWICK_E2E_KEEP'):
            print(f'kept {self.folder}', file=sys.stderr)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)

    def _end_prefix(self):
        for app in self.apps:
            app.kill()
        left = self.prefix.end()
        if left:
            print(f'windows_e2e: killed Wine processes left after wineserver -k: {left}', file=sys.stderr)
        for app in self.apps:
            self.check_contract(app)

    @staticmethod
    def check_contract(app):
        """Fails when the stand-in caught the app breaking WebView2's threading rules."""
        breaches = app.standin_breaches()
        if breaches or app.process.returncode == STANDIN_BREACH_EXIT_CODE:
            raise StandinBreach(f'the WebView2 stand-in ended tarnwick.exe (exit code {app.process.returncode}): '
                                + ('; '.join(breaches) or 'no message'))

    # -- what the world holds --
    def settings(self, **values):
        """Settings pointing at the stand-in, with `values` changed."""
        values.setdefault('vbox_path', self.standin.windows_folder)
        return Settings(**values)

    def settings_path(self):
        return self.prefix.data_folder() / 'Tarnwick.config'

    def write_settings(self, settings):
        self.settings_path().parent.mkdir(parents=True, exist_ok=True)
        self.settings_path().write_bytes(settings.file_bytes())

    def error_log_entries(self):
        path = self.prefix.data_folder() / 'Error.log'
        return parse_error_log(path.read_bytes()) if path.exists() else []

    def launches(self):
        """The links handed to the system (ShellExecute) so far."""
        if not self.launch_record.exists():
            return []
        return self.launch_record.read_bytes().decode('utf-8').splitlines()

    # -- the app --
    def start_app(self, settings=None, extra_env=None, wait=True):
        if settings is not None:
            self.write_settings(settings)
        app = App(self, extra_env)
        self.apps.append(app)
        # Before Chromium ends (a step taken earlier): the app would report the engine gone.
        self.stack.callback(app.kill)
        if wait:
            app.wait_for_main()
        return app

    def start_ready(self, vm='Build Box', **settings):
        """The app on the stand-in with `vm` registered and chosen, its form valid."""
        self.standin.create_vms(vm)
        app = self.start_app(self.settings(vm_name=vm, **settings))
        app.wait_valid_form()
        return app


class WindowsTestCase(unittest.TestCase):
    """A case in a World of its own (`self.world`; its parts and helpers are the case's own)."""

    dark_mode = False

    def setUp(self):
        self.world = self.enterContext(World(self.dark_mode))
        for part in ('folder', 'display', 'prefix', 'standin', 'browser'):
            setattr(self, part, getattr(self.world, part))
        for helper in ('settings', 'settings_path', 'write_settings', 'error_log_entries', 'launches',
                       'start_app', 'start_ready'):
            setattr(self, helper, getattr(self.world, helper))
