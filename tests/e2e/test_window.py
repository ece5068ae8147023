"""The window bar's buttons, with a window manager."""
from tarnwick_e2e import TarnwickTestCase, press, run, wait_until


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
