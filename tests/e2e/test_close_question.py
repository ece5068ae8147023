"""Closing the window while a series runs asks first, whichever way the close comes."""
import time

from tarnwick_e2e import Atspi, TarnwickTestCase, document, documents_titled, find, is_enabled, keys_as_they_are, \
    paragraph_texts, press, text_of, wait_until

VM = 'Build Box'
QUESTION = 'Quit Tarnwick?'


class CloseQuestionTest(TarnwickTestCase):

    def start_series(self, take_ms=None, **settings):
        self.start_window_manager()
        self.standin.create_vms(VM)
        if take_ms is not None:
            self.standin.set('take.duration_ms', take_ms)
        app = self.start_app(self.settings(vm_name=VM, **settings))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        press(app.button('Take Snapshots'))
        return app

    def ended_takes(self):
        return [t for t in self.standin.takes() if t.end_ms is not None]

    def test_in_a_countdown_keep_running_goes_on_and_stop_and_quit_ends_the_program(self):
        app = self.start_series(num_snaps=4, snaps_interval=3)
        wait_until(lambda: len(self.ended_takes()) == 1 and not documents_titled('Taking Snapshot'),
                   timeout=30, what='the countdown after the first snapshot')
        # The window manager's close, then the window's own close mark (which keeps the focus).
        for close, focus_after in ((app.close_by_window_manager, 'Cancel'), (lambda: press(app.button('Close')), None)):
            close()
            question = app.dialog(QUESTION)
            self.assertEqual(paragraph_texts(question), ['A series is running (1 of 4 taken). Stop it and quit?'])
            app.wait_focused('Keep Running', what='the safe choice focused')
            app.key('Escape')
            wait_until(lambda: not app.is_shown(Atspi.Role.DIALOG, QUESTION), what='the question gone')
            if focus_after:
                app.wait_focused(focus_after, what='the focus back where it was')
        wait_until(lambda: len(self.ended_takes()) == 2, timeout=30, what='the series going on')
        wait_until(lambda: not documents_titled('Taking Snapshot'), what='the next countdown')
        app.close_by_window_manager()
        app.dialog(QUESTION)
        app.wait_focused('Keep Running')
        keys_as_they_are('shift+Tab')
        app.wait_focused('Stop and Quit')
        keys_as_they_are('Return')
        self.assertEqual(app.wait_for_exit(), 0)
        time.sleep(4)
        self.assertEqual(len(self.standin.takes()), 2, 'no snapshot after the quit')

    def test_during_a_take_the_snapshot_window_asks_and_the_quit_waits_for_the_snapshot(self):
        app = self.start_series(take_ms=5000, num_snaps=3, snaps_interval=1)
        snapshot_window = document('Taking Snapshot', timeout=30)
        wait_until(lambda: self.standin.takes(), what='the take started')
        app.close_by_window_manager()
        stop = find(snapshot_window, Atspi.Role.PUSH_BUTTON, 'Stop and Quit')
        self.assertIn('A series is running (0 of 3 taken). Stop it and quit?', paragraph_texts(snapshot_window))
        press(stop)
        status = find(snapshot_window, Atspi.Role.STATUS_BAR)
        wait_until(lambda: text_of(status) == 'Quitting when the snapshot under way has been taken...',
                   what='the wait said')
        self.assertIsNone(self.standin.takes()[0].end_ms, 'the snapshot still runs')
        self.assertEqual(app.wait_for_exit(timeout=30), 0)
        [take] = self.standin.takes()
        self.assertEqual(take.exit_code, 0, 'the snapshot finished before the program ended')
        self.assertEqual([s.name for s in self.standin.snapshots(VM)], ['Snapshot_1'])
