"""Closing the window while a series runs asks first, whichever way the close comes, and the
answer is honoured."""
from windows_e2e import WindowsTestCase, wait_until

VM = 'Build Box'
QUESTION = 'Quit Tarnwick?'


class CloseQuestionTest(WindowsTestCase):

    def start_series(self, take_ms=None, **settings):
        if take_ms is not None:
            self.standin.set('take.duration_ms', take_ms)
        app = self.start_ready(VM, **settings)
        app.main.click(app.main.button('Take Snapshots'))
        return app

    def test_in_a_countdown_each_close_asks_keep_running_goes_on_and_stop_and_quit_ends(self):
        app = self.start_series(num_snaps=4, snaps_interval=6)
        main = app.main
        wait_until(lambda: len(self.standin.ended_takes()) == 1 and not app.has_page('Taking Snapshot'),
                   timeout=30, what='the countdown after the first snapshot')
        closes = (('window manager', app.close_by_window_manager), ('Alt+F4', app.close_by_alt_f4),
                  ('close button', lambda: main.click(main.button('Close'))))
        for how, close in closes:
            with self.subTest(closed_by=how):
                close()
                question = main.dialog(QUESTION)
                self.assertEqual(question.paragraphs(), ['A series is running (1 of 4 taken). Stop it and quit?'])
                main.wait_focused('Keep Running', what='the safe choice focused')
                main.key('Escape')
                wait_until(lambda: not main.is_shown('dialog', QUESTION), what='the question gone')
        self.assertIsNone(app.process.poll(), 'still running')
        wait_until(lambda: len(self.standin.ended_takes()) == 2, timeout=30, what='the series going on')
        wait_until(lambda: not app.has_page('Taking Snapshot'), what='the next countdown')
        app.close_by_window_manager()
        main.dialog(QUESTION)
        main.wait_focused('Keep Running')
        main.key('shift+Tab')
        main.wait_focused('Stop and Quit')
        main.key('Return')
        self.assertEqual(app.wait_for_exit(), 0)
        takes = self.standin.takes()
        self.assertEqual(len(takes), 2, 'no snapshot after the quit')
        self.assertTrue(all(t.exit_code == 0 for t in takes))

    def test_during_a_take_the_snapshot_window_asks_and_the_quit_waits_for_the_snapshot(self):
        app = self.start_series(take_ms=5000, num_snaps=3, snaps_interval=1)
        snapshot_window = app.page('Taking Snapshot', timeout=30)
        wait_until(self.standin.takes, what='the take started')
        app.close_by_window_manager()
        stop = snapshot_window.find('button', 'Stop and Quit')
        self.assertIn('A series is running (0 of 3 taken). Stop it and quit?', snapshot_window.paragraphs())
        self.assertFalse(app.main.is_shown('dialog', QUESTION), 'asked once, in the window on top')
        snapshot_window.click(stop)
        status = snapshot_window.find('status', None)
        wait_until(lambda: status.text() == 'Quitting when the snapshot under way has been taken...',
                   what='the wait said')
        self.assertIsNone(self.standin.takes()[0].end_ms, 'the snapshot still runs')
        self.assertEqual(app.wait_for_exit(timeout=30), 0)
        [take] = self.standin.takes()
        self.assertEqual(take.exit_code, 0, 'the snapshot finished before the program ended')
        self.assertEqual([s.name for s in self.standin.snapshots(VM)], ['Snapshot_1'])
