"""The desktop notification at a series' end, as the session bus carries it and a notification
daemon of the desktop (Debian's notification-daemon) shows it."""
import os
import re
import shutil
import subprocess
import time
from pathlib import Path

from tarnwick_e2e import TarnwickTestCase, is_enabled, press, run, viewable_windows, wait_until, xdotool

# A name that is markup to a notification daemon: the body must carry it as text.
VM = 'Build & <Test> Box'
VM_AS_MARKUP = 'Build &amp; &lt;Test&gt; Box'
DAEMON = '/usr/lib/notification-daemon/notification-daemon'
NOTIFICATIONS = 'org.freedesktop.Notifications'
# CMake's TARNWICK_APPLICATION_ID as the project sets it.
APPLICATION_ID = 'com.brackenholt.Tarnwick'

# Owns a bus name (argv[1]) until killed, as a running instance of an application does.
HOLD_NAME = """
import sys, time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
              GLib.Variant('(su)', (sys.argv[1], 4)), None, Gio.DBusCallFlags.NONE, -1, None)
print('held', flush=True)
time.sleep(3600)
"""


def name_has_owner(name):
    reply = subprocess.run(['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus',
                            '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', f'string:{name}'],
                           capture_output=True, text=True)
    return 'boolean true' in reply.stdout


class NotifyCall:
    """One org.freedesktop.Notifications.Notify call as dbus-monitor prints it: app_name,
    replaces_id, app_icon, summary and body, then the actions and the hints."""

    def __init__(self, text):
        arguments = text.split('\n   array [', 1)[0]
        strings = re.findall(r'^   string "(.*?)"(?=\n   (?:string|uint32)|$)', arguments,
                             re.MULTILINE | re.DOTALL)
        self.app_name, _icon, self.summary, self.body = strings[:4]
        self.actions = re.search(r'array \[(.*?)\]', text, re.DOTALL).group(1)
        urgency = re.search(r'string "urgency"\s+variant\s+byte (\d+)', text)
        self.urgency = int(urgency.group(1)) if urgency else None


class NotificationTest(TarnwickTestCase):

    def setUp(self):
        super().setUp()
        self.start_window_manager()
        # The program icon installed as the package installs it, for the daemon to draw.
        icons = Path(os.environ['XDG_DATA_HOME']) / 'icons' / 'hicolor' / 'scalable' / 'apps'
        icons.mkdir(parents=True, exist_ok=True)
        shutil.copy(Path(__file__).resolve().parents[2] / 'ui' / 'icons' / 'tarnwick.svg',
                    icons / f'{APPLICATION_ID}.svg')
        self.daemon = subprocess.Popen([DAEMON], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.daemon.terminate(), self.daemon.wait(10)))
        wait_until(lambda: name_has_owner(NOTIFICATIONS), what='the notification daemon on the bus')
        self.monitor_path = self.folder.path / 'notify.log'
        with open(self.monitor_path, 'w') as log:
            self.monitor = subprocess.Popen(
                ['dbus-monitor', '--session', f"type='method_call',interface='{NOTIFICATIONS}',member='Notify'"],
                stdout=log, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.monitor.terminate(), self.monitor.wait(10)))
        # dbus-monitor prints its own NameAcquired signal once it listens.
        wait_until(lambda: 'NameAcquired' in self.monitor_path.read_text(), what='the monitor listening')

    def notify_calls(self):
        calls = self.monitor_path.read_text().split('method call ')[1:]
        return [NotifyCall(call) for call in calls if 'member=Notify' in call]

    def run_series_away_from_the_window(self, num_snaps=2, **settings):
        """Starts a series of snapshots 2 s apart and minimises the window, as a user who turns to
        something else; returns the app once the series has ended."""
        self.standin.create_vms(VM)
        app = self.start_app(self.settings(vm_name=VM, num_snaps=num_snaps, snaps_interval=2, **settings))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        press(app.button('Take Snapshots'))
        # A minimised window is no longer viewable: it is known by its id from here on.
        app.wid = app.main_window()

        # Asked again while it is not minimised: a snapshot window mapped over the main window in
        # the same moment may have the window manager show the main window again.
        def minimised():
            if self.window_state(app.wid) == 'Iconic':
                return True
            xdotool('windowminimize', app.wid)
            return False

        wait_until(minimised, what='the window minimised')
        return app

    @staticmethod
    def window_state(wid):
        return 'Iconic' if 'window state: Iconic' in run(['xprop', '-id', str(wid), 'WM_STATE']).stdout \
            else 'Normal'

    def test_a_series_that_ends_unseen_is_announced_and_a_click_brings_the_window_back(self):
        app = self.run_series_away_from_the_window()
        call = wait_until(lambda: (self.notify_calls() or [None])[0], timeout=60, what='a notification')
        self.assertEqual((call.app_name, call.summary), ('Tarnwick', 'Tarnwick'))
        self.assertEqual(call.body, f'Snapshots Sequence Completed – {VM_AS_MARKUP}\n'
                                    'All snapshots have been completed.\n'
                                    f'2 snapshots of "{VM_AS_MARKUP}" were taken at intervals of 2 seconds.')
        self.assertEqual(call.urgency, 1, 'a completed series is no failure')
        self.assertIn('"default"', call.actions)
        self.assertEqual(len(self.standin.takes()), 2)
        # The window asks for attention meanwhile.
        self.assertIn('urgency', run(['xprop', '-id', str(app.wid), 'WM_HINTS']).stdout.lower())

        # The daemon draws the bubble in a window of its own; a click on it is its default action.
        bubble = wait_until(lambda: self.daemon_window(app), what="the daemon's bubble")
        picture = os.environ.get('TARNWICK_NOTIFICATION_SCREENSHOT')
        if picture:
            self.save_picture(bubble, Path(picture))
        xdotool('mousemove', '--window', bubble, '20', '20')
        xdotool('click', '1')
        wait_until(lambda: self.window_state(app.wid) == 'Normal', what='the window brought back')
        wait_until(lambda: int(xdotool('getactivewindow')) == app.wid, what='the window active')
        wait_until(lambda: 'urgency' not in run(['xprop', '-id', str(app.wid), 'WM_HINTS']).stdout.lower(),
                   what='the request for attention withdrawn')
        self.assertNotRegex(app.process_output(), 'WARNING|CRITICAL', 'registering and notifying stay quiet')

    def test_a_failed_series_is_announced_as_urgent_before_its_error_is_read(self):
        self.standin.set('take.exit_code', 1)
        # The first take waits one interval, so that it fails after the window is minimised.
        self.run_series_away_from_the_window(num_snaps=3, is_first_snap_immediate=True)
        call = wait_until(lambda: (self.notify_calls() or [None])[0], timeout=60, what='a notification')
        self.assertEqual(call.urgency, 2)
        self.assertTrue(call.body.startswith(f'Snapshots Sequence Stopped – {VM_AS_MARKUP}\n'), call.body)
        self.assertIn(f'0 out of 3 snapshots of "{VM_AS_MARKUP}" were taken', call.body)

    def test_nothing_is_sent_with_the_setting_off(self):
        app = self.run_series_away_from_the_window(is_notify_series_end=False)
        wait_until(lambda: len([t for t in self.standin.takes() if t.end_ms is not None]) == 2, timeout=60,
                   what='the series taken')
        app.dialog('Snapshots Sequence Completed', timeout=30)
        # The notification would have gone before the dialogue; give the monitor time to print it.
        time.sleep(1)
        self.assertEqual(self.notify_calls(), [])

    def test_a_series_watched_in_the_window_sends_none(self):
        # The last snapshot's window closes right before the end: the focus it hands back to the
        # main window must not count as the user having left.
        self.standin.create_vms(VM)
        app = self.start_app(self.settings(vm_name=VM, num_snaps=2, snaps_interval=1))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        app.focus_window()
        press(app.button('Take Snapshots'))
        app.dialog('Snapshots Sequence Completed', timeout=60)
        time.sleep(1)
        self.assertEqual(self.notify_calls(), [])

    def test_a_second_instance_notifies_as_well(self):
        # Another instance of Tarnwick holds the application's name on the bus.
        holder = subprocess.Popen(['/usr/bin/python3', '-c', HOLD_NAME, APPLICATION_ID], stdout=subprocess.PIPE,
                                  text=True)
        self.addCleanup(lambda: (holder.kill(), holder.wait(10), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline().strip(), 'held')
        app = self.run_series_away_from_the_window()
        call = wait_until(lambda: (self.notify_calls() or [None])[0], timeout=60, what='a notification')
        self.assertEqual(call.summary, 'Tarnwick')
        self.assertIsNone(app.process.poll(), 'the second instance keeps running')

    def daemon_window(self, app):
        ours = set(app.window_ids())
        for wid in viewable_windows():
            number = int(wid, 16)
            if number in ours:
                continue
            pid = subprocess.run(['xdotool', 'getwindowpid', str(number)], capture_output=True, text=True).stdout
            if pid.strip() == str(self.daemon.pid):
                return number
        return None

    def save_picture(self, bubble, path):
        """The bubble as the daemon draws it, around it a plain desktop for Xvfb's black."""
        run(['import', '-window', 'root', '-crop', self.geometry(bubble, margin=16), '+repage', str(path)])
        run(['convert', str(path), '-fill', '#c9d1d9', '-opaque', 'black', str(path)])

    @staticmethod
    def geometry(wid, margin):
        info = run(['xwininfo', '-id', str(wid)]).stdout
        fields = dict(line.strip().split(':', 1) for line in info.splitlines() if ':' in line)
        x = max(0, int(fields['Absolute upper-left X']) - margin)
        y = max(0, int(fields['Absolute upper-left Y']) - margin)
        return f"{int(fields['Width']) + 2 * margin}x{int(fields['Height']) + 2 * margin}+{x}+{y}"
