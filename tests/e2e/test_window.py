"""The window bar's buttons, with a window manager."""
import time

from tarnwick_e2e import Atspi, TarnwickTestCase, document, is_enabled, press, run, wait_until, xdotool


def geometry(wid):
    info = run(['xwininfo', '-id', str(wid)]).stdout
    fields = dict(line.strip().split(':', 1) for line in info.splitlines() if ':' in line)
    return tuple(int(fields[k]) for k in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'))


def is_minimized(wid):
    return 'Iconic' in run(['xprop', '-id', str(wid), 'WM_STATE']).stdout


class WindowBarTest(TarnwickTestCase):

    def test_maximize_twice_returns_to_the_exact_box(self):
        self.start_window_manager()
        app = self.start_app(self.settings())
        window = app.main_window()
        before = wait_until(lambda: geometry(window), what='the window placed')
        self.assertEqual(before[2:], (490, 470))
        press(app.button('Maximize'))
        wait_until(lambda: geometry(window)[2:] == (1280, 1024), what='the window maximized')
        press(app.button('Restore'))
        wait_until(lambda: geometry(window) == before, what='the window back in its box')

    def test_minimize_iconifies_the_window(self):
        self.start_window_manager()
        app = self.start_app(self.settings())
        window = app.main_window()
        press(app.button('Minimize'))
        wait_until(lambda: is_minimized(window), what='the window minimized')

    def test_a_double_click_on_the_title_bar_maximizes_and_restores(self):
        self.start_window_manager()
        app = self.start_app(self.settings())
        window = app.main_window()
        before = wait_until(lambda: geometry(window), what='the window placed')
        xdotool('mousemove', '--window', window, 200, 12)
        xdotool('click', '--repeat', '2', '--delay', '80', '1')
        wait_until(lambda: geometry(window)[2:] == (1280, 1024), what='the window maximized')
        self.assertEqual(app.button('Restore').get_name(), 'Restore')
        time.sleep(1.0)  # a double click of its own, not the third and fourth click of one series
        xdotool('mousemove', '--window', window, 200, 12)
        xdotool('click', '--repeat', '2', '--delay', '80', '1')
        wait_until(lambda: geometry(window) == before, what='the window back in its box')

    def test_the_window_minimizes_by_its_own_button_while_a_snapshot_is_taken(self):
        self.start_window_manager()
        self.standin.create_vms('A')
        self.standin.set('take.duration_ms', 6000)
        app = self.start_app(self.settings(vm_name='A', num_snaps=1, snaps_interval=1))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        window = app.main_window()
        press(app.button('Take Snapshots'))
        document('Taking Snapshot', timeout=30)
        app.click(app.button('Minimize'))  # a real click, as the snapshot window stands over it
        wait_until(lambda: is_minimized(window), what='the window minimized during the take')
        self.assertIsNone(self.standin.takes()[0].end_ms, 'while the snapshot still ran')

    def test_at_a_scale_too_large_for_the_screen_the_window_fits_and_its_content_scrolls(self):
        """At GDK_SCALE=3 the first size (490 x 470, scaled 1470 x 1410) exceeds the 1280 x 1024
        screen: the window fits the screen, and the last control scrolls into view."""
        self.start_window_manager()
        self.standin.create_vms('A')
        app = self.start_app(self.settings(vm_name='A'), extra_env={'GDK_SCALE': '3'})
        window = app.main_window()
        x, y, width, height = wait_until(lambda: geometry(window), what='the window placed')
        self.assertLessEqual(width, 1280)
        self.assertLessEqual(height, 1024)
        take = app.button('Take Snapshots')
        wait_until(lambda: is_enabled(take), what='a valid form')
        app.focus(take)
        def inside():
            box = Atspi.Component.get_extents(take, Atspi.CoordType.WINDOW)
            return box.y >= 0 and box.y + box.height <= height
        wait_until(inside, what='Take Snapshots scrolled into the window')

    def test_dragging_the_bottom_right_corner_resizes_the_window(self):
        self.start_window_manager()
        app = self.start_app(self.settings())
        window = app.main_window()
        x, y, width, height = wait_until(lambda: geometry(window), what='the window placed')
        xdotool('mousemove', '--window', window, width - 2, height - 2)
        xdotool('mousedown', '1')
        for step in (1, 2, 3):
            xdotool('mousemove', x + width - 2 + 40 * step, y + height - 2 + 30 * step)
            time.sleep(0.15)
        xdotool('mouseup', '1')
        wait_until(lambda: geometry(window)[2:] != (width, height), what='the window resized')
        _, _, new_width, new_height = geometry(window)
        self.assertAlmostEqual(new_width - width, 120, delta=6)
        self.assertAlmostEqual(new_height - height, 90, delta=6)
