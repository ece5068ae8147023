"""The keyboard alone: Tab and Shift+Tab come round inside the window (the engine hands the focus
out of the page, the app gives it back at the other end), and a dialogue window's close gives the
focus back to where it was in the main window."""
from windows_e2e import WindowsTestCase, wait_until

FORM_ORDER = ['Help', 'Minimize', 'Maximize', 'Close', 'Settings', 'Virtual Box Path', 'Browse...',
              'Virtual Machine Name', 'Snapshots Prefix', 'Number of Snapshots',
              'Snapshot Interval (seconds)', 'Take Snapshots']


class KeyboardTest(WindowsTestCase):

    def test_tab_and_shift_tab_go_through_the_form_and_come_round(self):
        app = self.start_ready('A')
        main = app.main
        main.wait_focused('Virtual Machine Name', what='the machine list focused at start')
        # Forwards from the list to the end, round to the first control and on to the list.
        at = FORM_ORDER.index('Virtual Machine Name')
        forwards = FORM_ORDER[at + 1:] + FORM_ORDER[:at + 1]
        seen = []
        for expected in forwards:
            main.key('Tab')
            main.wait_focused(expected, what=lambda: f'{expected!r} focused after Tab (so far {seen}, '
                                                     f'now {main.focused_name()!r})')
            seen.append(expected)
        # And backwards, round the start.
        seen = []
        backwards = list(reversed(FORM_ORDER[:at])) + list(reversed(FORM_ORDER[at:]))
        for expected in backwards:
            main.key('shift+Tab')
            main.wait_focused(expected, what=lambda: f'{expected!r} focused after Shift+Tab (so far {seen}, '
                                                     f'now {main.focused_name()!r})')
            seen.append(expected)

    def test_a_whole_series_by_keyboard_with_the_focus_back_after_each_dialogue_window(self):
        self.standin.set('take.duration_ms', 1000)
        app = self.start_ready('A', num_snaps=2, snaps_interval=3)
        main = app.main
        main.wait_focused('Virtual Machine Name')
        main.key('Tab', 'Tab', 'Tab', 'Tab')
        main.wait_focused('Take Snapshots')
        main.key('space')
        snapshot_window = app.page('Taking Snapshot', timeout=30)
        wait_until(lambda: not snapshot_window.exists(), timeout=30, what='the first snapshot window closed')
        main.wait_focused('Cancel', what='Cancel focused once the snapshot window closed')
        main.key('Tab')
        main.wait_focused('Help', what='the progress view coming round')
        main.key('shift+Tab')
        main.wait_focused('Cancel')
        main.dialog("Snapshots Sequence Completed", timeout=60)
        main.wait_focused('OK', what='OK focused in the outcome')
        main.key('Return')
        wait_until(lambda: not main.is_shown('dialog', 'Snapshots Sequence Completed'), what='the outcome closed')
        main.wait_focused('Take Snapshots', what='the form back with the keyboard on it')
        self.assertEqual(len(self.standin.takes()), 2)

    def test_closing_the_help_window_gives_the_focus_back_to_open_help(self):
        app = self.start_ready('A')
        main = app.main
        main.click(main.button('Help'))
        main.dialog('Information')
        for _ in range(20):
            if main.focused_name() == 'Open Help':
                break
            main.key('Tab')
        main.wait_focused('Open Help', what='Open Help reached by Tab')
        main.key('Return')
        guide = app.page('Tarnwick Help')
        wait_until(guide.is_ready, what='the guide loaded')
        guide.key('Escape')
        wait_until(lambda: not guide.exists(), what='the help window closed')
        main.wait_focused('Open Help', what='the focus back on the button that opened it')
        main.key('Escape')
        wait_until(lambda: not main.is_shown('dialog', 'Information'), what='the panel closed')
        main.wait_focused('Help', what='the focus back on the button that opened the panel')
