"""Drives the real tarnwick executable as a user would, for the end-to-end tests.

Each test case runs in a process of its own, started by run_case.py inside a private X display
and D-Bus session with HOME and the XDG folders in a temporary folder. This module gives such a
case what it needs:

- `Standin`: the VBoxManage stand-in, copied into a folder of the test's own, its faults, log
  and snapshots;
- settings-file and Error.log helpers (the file formats the app writes);
- `App`: starts tarnwick, finds its documents on the accessibility bus and acts on them with
  accessibility actions or with real keys and clicks (xdotool);
- `wait_until`: every wait is bounded and polls the state it waits for.

The page's accessible tree is not linked below the GTK window on GTK 4.8: each web process
exports its documents under /org/a11y/webkit/accessible/<node> on the accessibility bus; they
are turned into ordinary Atspi objects with libatspi's _atspi_ref_accessible.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from dataclasses import dataclass
from pathlib import Path

import app_records
from app_records import (  # noqa: F401 (the cases' names)
    WAIT, ErrorLogEntry, Invocation, Snapshot, StandinRecords, Timeout, failed_run_text,
    parse_error_log, slow, wait_until)

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import gi._gi as _gi  # noqa: E402

APP = os.environ.get('TARNWICK_APP', '')
STANDIN = os.environ.get('TARNWICK_STANDIN', '')
CLI = os.environ.get('TARNWICK_CLI', '')


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)


def is_transient(wid):
    """Whether an X window is transient for another (a dialogue over its opener)."""
    return 'window id #' in run(['xprop', '-id', str(wid), 'WM_TRANSIENT_FOR']).stdout


# ---------------------------------------------------------------------------------------------
# Files the app writes

def data_folder():
    return Path(os.environ['XDG_DATA_HOME']) / 'Brackenholt' / 'Tarnwick'


def settings_path():
    return data_folder() / 'Tarnwick.config'


def error_log_path():
    return data_folder() / 'Error.log'


@dataclass
class Settings(app_records.Settings):
    def write(self):
        settings_path().parent.mkdir(parents=True, exist_ok=True)
        settings_path().write_bytes(self.file_bytes())


def error_log_entries():
    """The entries of Error.log."""
    return parse_error_log(error_log_path().read_bytes()) if error_log_path().exists() else []


# ---------------------------------------------------------------------------------------------
# The VBoxManage stand-in

class Standin(StandinRecords):
    """The stand-in installed as <folder>/VBoxManage, with its own state beside it."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.executable = self.folder / 'VBoxManage'
        shutil.copy2(STANDIN, self.executable)
        self.command('standin', 'reset')

    def command(self, *args):
        return run([str(self.executable), *args]).stdout


# ---------------------------------------------------------------------------------------------
# The accessibility bus

def _a11y_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress',
                                None, GLib.VariantType('(s)'), 0, 5000, None).unpack()[0]
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


_libatspi = ctypes.CDLL('libatspi.so.0')
_libatspi._atspi_ref_accessible.restype = ctypes.c_void_p
_libatspi._atspi_ref_accessible.argtypes = [ctypes.c_char_p, ctypes.c_char_p]


def _accessible(bus_name, path):
    pointer = _libatspi._atspi_ref_accessible(bus_name.encode(), path.encode())
    return _gi.pygobject_new_full(pointer, True) if pointer else None


_bus = None


def document_roots():
    """The accessible roots of every document the web processes show, as (name, accessible)."""
    global _bus
    Atspi.get_desktop(0)  # starts libatspi's own connection and the registry
    if _bus is None:
        _bus = _a11y_bus()
    names = _bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                           'ListNames', None, None, 0, 5000, None).unpack()[0]
    roots = []
    for name in names:
        if '.WebProcess-' not in name:
            continue
        try:
            owner = _bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
                                   'org.freedesktop.DBus', 'GetNameOwner', GLib.Variant('(s)', (name,)),
                                   None, 0, 2000, None).unpack()[0]
            xml = _bus.call_sync(owner, '/org/a11y/webkit/accessible',
                                 'org.freedesktop.DBus.Introspectable', 'Introspect', None, None, 0,
                                 2000, None).unpack()[0]
        except GLib.Error:
            continue
        for node in Gio.DBusNodeInfo.new_for_xml(xml).nodes:
            page = _accessible(owner, f'/org/a11y/webkit/accessible/{node.path}')
            try:
                document = _document_below(page) if page is not None else None
            except GLib.Error:
                continue  # a page that has just gone
            if document is not None:
                roots.append((document.get_name(), document))
    return roots


def _document_below(page, depth=3):
    """The web document of a page: the page object holds a scroll pane that holds it."""
    if page.get_role() == Atspi.Role.DOCUMENT_WEB:
        return page
    if depth == 0:
        return None
    for index in range(page.get_child_count()):
        found = _document_below(page.get_child_at_index(index), depth - 1)
        if found is not None:
            return found
    return None


def document(title, timeout=WAIT):
    """The accessible root of the shown document titled `title`."""
    def found():
        for name, root in document_roots():
            if name == title and root.get_state_set().contains(Atspi.StateType.SHOWING):
                return root
        return None
    return wait_until(found, timeout, what=f'the document "{title}"')


def documents_titled(title):
    return [root for name, root in document_roots() if name == title]


def find_all(root, role=None, name=None, element_id=None):
    """Elements below `root` (Collection search), by role, accessible name and DOM id."""
    attributes = {'id': element_id} if element_id else {}
    rule = Atspi.MatchRule.new(Atspi.StateSet.new([]), Atspi.CollectionMatchType.ALL,
                               attributes, Atspi.CollectionMatchType.ALL,
                               [role] if role is not None else [],
                               Atspi.CollectionMatchType.ANY if role is not None else Atspi.CollectionMatchType.ALL,
                               [], Atspi.CollectionMatchType.ALL, False)
    matches = Atspi.Collection.get_matches(root, rule, Atspi.CollectionSortOrder.CANONICAL, 0, True)
    if name is not None:
        matches = [m for m in matches if m.get_name() == name]
    return matches


def find(root, role=None, name=None, element_id=None, timeout=WAIT):
    """The one element that matches, waiting until it appears."""
    def one():
        matches = find_all(root, role, name, element_id)
        return matches[0] if len(matches) == 1 else None
    return wait_until(one, timeout, what=f'one element role={role} name={name!r} id={element_id!r}')


def has_state(element, state):
    return element.get_state_set().contains(state)


def has_focus(element):
    """Whether the element has the keyboard: a list box that has it reports the focus on its
    active row (aria-activedescendant)."""
    if has_state(element, Atspi.StateType.FOCUSED):
        return True
    return element.get_role() == Atspi.Role.LIST_BOX and any(
        has_state(row, Atspi.StateType.FOCUSED) for row in find_all(element, Atspi.Role.LIST_ITEM))


def is_enabled(element):
    return has_state(element, Atspi.StateType.ENABLED)


def is_checked(element):
    return has_state(element, Atspi.StateType.CHECKED)


def is_invalid(element):
    return has_state(element, Atspi.StateType.INVALID_ENTRY)


def text_of(element):
    return Atspi.Text.get_text(element, 0, -1)


def value_of(element):
    return Atspi.Value.get_current_value(element)


def press(element):
    """The element's default action (a click on buttons, a flip on switches)."""
    Atspi.Action.do_action(element, 0)


def paragraph_texts(root):
    return [text_of(p) for p in find_all(root, Atspi.Role.PARAGRAPH)]


def shown_details(error):
    """The reported text in the error dialogue, its lines as shown; None before it is shown."""
    for text in paragraph_texts(error):
        if text.startswith('Details : '):
            return text[len('Details : '):]
    return None


# ---------------------------------------------------------------------------------------------
# Windows, keys and clicks

def xdotool(*args):
    return run(['xdotool', *map(str, args)]).stdout.strip()


def keys_as_they_are(*keys):
    """Real key presses into whichever window has the keyboard now (App.key first gives it to
    a window; this leaves it where the window manager and the app put it)."""
    xdotool('key', '--clearmodifiers', *keys)


def viewable_windows():
    """Every X window shown on the display right now, menus and popups included."""
    listing = run(['xwininfo', '-root', '-children']).stdout
    ids = [line.split()[0] for line in listing.splitlines() if line.strip().startswith('0x')]
    return {wid for wid in ids
            if 'IsViewable' in subprocess.run(['xwininfo', '-id', wid], capture_output=True, text=True).stdout}


def start_window_manager():
    """openbox on the test's display, once it manages windows."""
    manager = subprocess.Popen(['openbox', '--sm-disable'], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_until(lambda: subprocess.run(['wmctrl', '-m'], capture_output=True).returncode == 0,
               what='the window manager')
    return manager


class App:
    """One run of the tarnwick executable."""

    MAIN_TITLE = 'Tarnwick'

    def __init__(self, extra_env=None):
        env = dict(os.environ)
        for name in ('XDG_RUNTIME_DIR', 'GTK_A11Y', 'NO_AT_BRIDGE'):
            env.pop(name, None)
        env.update(extra_env or {})
        # The output goes to a file: a pipe nobody reads could stall the app.
        output = tempfile.NamedTemporaryFile(prefix='tarnwick-output-', delete=False)
        self.output_path = Path(output.name)
        with output:
            self.process = subprocess.Popen([APP], env=env, stdout=output, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        self.root = None
        self._last_settled = None

    def wait_for_document(self, timeout=30.0):
        """The main document, once its form has been filled and checked (no longer busy)."""
        try:
            self.root = document(self.MAIN_TITLE, timeout)
            wait_until(lambda: not has_state(self.root, Atspi.StateType.BUSY), timeout, what='the form ready')
            self.wait_painted()
        except Timeout as timedOut:
            running = self.process.poll() is None
            self.kill()
            raise Timeout(f'{timedOut}; tarnwick {"was running" if running else "had ended"}; '
                          f'its output: {self.process_output()!r}') from None
        return self.root

    def wait_painted(self, timeout=WAIT):
        """Waits until the main window shows more than a blank page: under load the first paint
        can come seconds after the document is ready, and actions on elements hit-test what is
        painted."""
        def painted():
            info = subprocess.run(['import', '-window', str(self.main_window()), '-resize', '64x64!',
                                   '-format', '%k', 'info:'], capture_output=True, text=True)
            return info.returncode == 0 and int(info.stdout.strip() or 0) > 8
        wait_until(painted, timeout, interval=0.1, what='the window painted')

    def process_output(self):
        return self.output_path.read_bytes().decode('utf-8', 'replace')

    # -- ending --
    def wait_for_exit(self, timeout=20.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Timeout(f'tarnwick did not exit within {timeout} s') from None

    def kill(self):
        """Ends the app, and waits until its documents have left the accessibility bus (so that
        the next app's are not confused with them)."""
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        if self.root is not None:
            wait_until(lambda: not documents_titled(self.MAIN_TITLE), what='the documents of the ended app gone')
            self.root = None

    # -- windows --
    def window_ids(self):
        """Viewable X windows of the app's process."""
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(self.process.pid)],
                               capture_output=True, text=True).stdout.split()
        return [int(w) for w in found]

    def main_window(self):
        # A dialogue bears the main window's title until its document names it: the main window
        # is the one that is transient for no other.
        def find_main():
            for wid in self.window_ids():
                if xdotool('getwindowname', wid) == self.MAIN_TITLE and not is_transient(wid):
                    return wid
            return None
        return wait_until(find_main, what='the main window')

    def window_titled(self, title, timeout=WAIT):
        def find_window():
            for wid in self.window_ids():
                if xdotool('getwindowname', wid) == title:
                    return wid
            return None
        return wait_until(find_window, timeout, what=f'the window "{title}"')

    def close_by_window_manager(self, wid=None):
        run(['wmctrl', '-i', '-c', hex(wid if wid is not None else self.main_window())])

    # -- elements --
    def find(self, role=None, name=None, element_id=None, timeout=WAIT):
        return find(self.root, role, name, element_id, timeout)

    def find_all(self, role=None, name=None, element_id=None):
        return find_all(self.root, role, name, element_id)

    def button(self, name, timeout=WAIT):
        return self.find(Atspi.Role.PUSH_BUTTON, name, timeout=timeout)

    def entry(self, name):
        return self.find(Atspi.Role.ENTRY, name)

    def machine_list(self):
        return self.find(Atspi.Role.LIST_BOX, 'Virtual Machine Name')

    def machines(self):
        """The machine list's rows, and the selected one (None without a selection)."""
        rows = [r for r in find_all(self.machine_list(), Atspi.Role.LIST_ITEM)]
        selected = [r.get_name() for r in rows if has_state(r, Atspi.StateType.SELECTED)]
        return [r.get_name() for r in rows], (selected[0] if selected else None)

    def switch(self, name):
        return self.find(Atspi.Role.TOGGLE_BUTTON, name)

    def dialog(self, name, timeout=WAIT):
        return self.find(Atspi.Role.DIALOG, name, timeout=timeout)

    def is_shown(self, role, name):
        return len(self.find_all(role, name)) == 1

    # -- typing --
    def focus_window(self, wid=None):
        """Gives the window the keyboard (without a window manager nobody else does)."""
        xdotool('windowfocus', '--sync', wid if wid is not None else self.main_window())

    def focus(self, element):
        """Puts the keyboard focus on the element, as a click or Tab would. `element` may be a
        function that finds it (for elements the page may renew meanwhile)."""
        self.focus_window()
        find_element = element if callable(element) else (lambda: element)

        def focused():
            element = find_element()
            if has_focus(element):
                return True
            Atspi.Component.grab_focus(element)
            return False
        wait_until(focused, interval=0.1, what='the focus on the element')

    def type_into(self, field, text, leave_with='Tab'):
        """Replaces the field's text by typing, as a user would, then leaves the field."""
        self.focus(field)
        xdotool('key', '--clearmodifiers', 'ctrl+a')
        xdotool('key', '--clearmodifiers', 'BackSpace')
        wait_until(lambda: text_of(field) == '', what='an empty field')
        if text:
            xdotool('type', '--delay', '15', '--clearmodifiers', text)
            wait_until(lambda: text_of(field) == text, what=f'the field to show {text!r}')
        if leave_with:
            xdotool('key', '--clearmodifiers', leave_with)

    def key(self, *keys, window=None):
        """Real key presses into the main window (or `window`)."""
        self.focus_window(window)
        xdotool('key', '--clearmodifiers', *keys)

    def click(self, element):
        """A real pointer click in the middle of the element."""
        x, y = self.centre_in_window(element)
        xdotool('mousemove', '--window', self.main_window(), x, y)
        xdotool('click', '1')

    def hover_warning_of(self, field):
        """Points at the warning triangle at the left of a field."""
        extents = Atspi.Component.get_extents(field, Atspi.CoordType.WINDOW)
        xdotool('mousemove', '--window', self.main_window(), extents.x - 18, extents.y + extents.height // 2)

    def focused(self, root=None):
        """The element that has the keyboard focus in the main document (or `root`), if any."""
        rule = Atspi.MatchRule.new(Atspi.StateSet.new([Atspi.StateType.FOCUSED]), Atspi.CollectionMatchType.ALL,
                                   {}, Atspi.CollectionMatchType.ALL, [], Atspi.CollectionMatchType.ALL,
                                   [], Atspi.CollectionMatchType.ALL, False)
        matches = Atspi.Collection.get_matches(root or self.root, rule, Atspi.CollectionSortOrder.CANONICAL, 0, True)
        if not matches:
            return None
        # A list box with an active row reports the focus on that row (as screen readers want
        # it); the control that has the keyboard is the list.
        parent = matches[0].get_parent()
        if matches[0].get_role() == Atspi.Role.LIST_ITEM and parent and parent.get_role() == Atspi.Role.LIST_BOX:
            return parent
        return matches[0]

    def focused_name(self, root=None):
        focused = self.focused(root)
        return focused.get_name() if focused else None

    def wait_focused(self, name, root=None, what=None):
        """Waits until the element named `name` has the keyboard focus."""
        wait_until(lambda: self.focused_name(root) == name, timeout=10,
                   what=what or f'{name!r} focused (now {self.focused_name(root)!r})')

    @staticmethod
    def centre_in_window(element):
        extents = Atspi.Component.get_extents(element, Atspi.CoordType.WINDOW)
        return extents.x + extents.width // 2, extents.y + extents.height // 2

    # -- screenshots --
    def screenshot(self, path, wid=None):
        """The window as it shows on the display (what a user sees, dialogues included)."""
        run(['import', '-window', 'root', '-crop', self._geometry(wid), '+repage', str(path)])

    def screenshot_when_settled(self, path, wid=None, timeout=15.0):
        """A screenshot of a new state once it has painted and stopped moving: the picture has
        more than a few colours, differs from the last one taken this way, and three captures
        400 ms apart agree (a turning spinner never settles: take it with `screenshot`)."""
        captures = []

        def settled():
            self.screenshot(path, wid)
            pixels = subprocess.run(['convert', str(path), 'rgb:-'], check=True, capture_output=True).stdout
            painted = len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3 * 97))) > 8
            captures.append(pixels if painted and pixels != self._last_settled else None)
            done = len(captures) >= 3 and captures[-1] is not None and captures[-3:].count(captures[-1]) == 3
            if not done:
                time.sleep(0.4)
            return done
        wait_until(settled, timeout, interval=0, what='a settled picture')
        self._last_settled = captures[-1]

    def _geometry(self, wid):
        info = run(['xwininfo', '-id', str(wid if wid is not None else self.main_window())]).stdout
        fields = dict(line.strip().split(':', 1) for line in info.splitlines() if ':' in line)
        x = int(fields['Absolute upper-left X'])
        y = int(fields['Absolute upper-left Y'])
        return f"{int(fields['Width'])}x{int(fields['Height'])}+{x}+{y}"


class TemporaryFolder:
    def __init__(self, prefix='tarnwick-e2e-'):
        self.path = Path(tempfile.mkdtemp(prefix=prefix, dir=os.environ.get('TMPDIR')))

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# The test case base

class TarnwickTestCase(unittest.TestCase):
    """A case with the stand-in in <tmp>/virtualbox and helpers to start the app on it."""

    def setUp(self):
        self.folder = TemporaryFolder()
        self.addCleanup(self.folder.cleanup)
        self.standin = Standin(self.folder.path / 'virtualbox')
        self.vbox_path = str(self.standin.folder)

    def settings(self, **values):
        """Settings pointing at the stand-in, with `values` changed."""
        values.setdefault('vbox_path', self.vbox_path)
        return Settings(**values)

    def start_window_manager(self):
        manager = start_window_manager()
        self.addCleanup(lambda: (manager.terminate(), manager.wait(10)))

    def start_app(self, settings=None, extra_env=None):
        if settings is not None:
            settings.write()
        app = App(extra_env)
        self.addCleanup(app.kill)
        app.wait_for_document()
        return app
