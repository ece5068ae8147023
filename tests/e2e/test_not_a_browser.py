"""The window is no browser: no engine menu, no reload, no navigation by a drop."""
import time

from tarnwick_e2e import Atspi, TarnwickTestCase, documents_titled, is_enabled, paragraph_texts, press, \
    viewable_windows, wait_until, xdotool

VM = 'Build Box'


class NotABrowserTest(TarnwickTestCase):

    def test_right_click_and_reload_keys_during_a_countdown_change_nothing(self):
        self.start_window_manager()
        self.standin.create_vms(VM)
        app = self.start_app(self.settings(vm_name=VM, num_snaps=2, snaps_interval=4))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        # A text field keeps its editing menu (cut, copy, paste): the check below can see a menu.
        before = viewable_windows()
        app.click(app.entry('Snapshots Prefix'))
        xdotool('click', '3')
        wait_until(lambda: viewable_windows() - before, timeout=10, what="the text field's menu")
        xdotool('key', 'Escape')
        wait_until(lambda: not viewable_windows() - before, what='the menu gone')

        press(app.button('Take Snapshots'))
        wait_until(lambda: self.standin.takes() and self.standin.takes()[0].end_ms is not None
                   and not documents_titled('Taking Snapshot'), timeout=30, what='the countdown')
        before = viewable_windows()
        bar = app.find(Atspi.Role.PROGRESS_BAR, 'Next Snapshot')
        xdotool('mousemove', '--window', app.main_window(), *app.centre_in_window(bar))
        xdotool('click', '3')
        time.sleep(1.0)
        self.assertEqual(viewable_windows() - before, set(), 'no menu over the page')
        for keys in ('F5', 'ctrl+r', 'ctrl+shift+r', 'alt+Left'):
            app.key(keys)
        completed = app.dialog('Snapshots Sequence Completed', timeout=30)
        self.assertIn(f'2 snapshots of "{VM}" were taken at intervals of 4 seconds.', paragraph_texts(completed))
        self.assertEqual(len(self.standin.takes()), 2)
