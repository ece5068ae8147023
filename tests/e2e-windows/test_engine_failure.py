"""The engine failing under a series: a render process that crashed is reported, the window is
shown again, nothing hangs and the series' outcome is sane (the snapshots taken are kept, no take
is left running, none starts after the series ended)."""
import time

from windows_e2e import WindowsTestCase, shown_details, wait_until

VM = 'Build Box'
WINDOW_FAILED = ("Tarnwick's window stopped drawing: the process that shows its document ended "
                 'unexpectedly. The window was shown again; a series that was running has ended '
                 '(the snapshots it took are kept).')
DIALOGUE_FAILED = ("Tarnwick's dialogue stopped drawing: the process that shows its document ended "
                   'unexpectedly. The dialogue was closed.')


class EngineFailureTest(WindowsTestCase):

    def closed_report(self, app, text):
        """The error window reports `text`; closed, it leaves an Error.log entry with ID 67."""
        error = app.page('Application Error', timeout=30)
        wait_until(lambda: shown_details(error) == text, what=lambda: f'the report shown (now {shown_details(error)!r})')
        error.click(error.button("Don't Send Report"))
        wait_until(lambda: not error.exists(), what='the error window closed')
        self.assertEqual([(e.error_id, e.message) for e in wait_until(self.error_log_entries, what='Error.log')],
                         [(67, text)])

    def test_a_crashed_main_page_in_a_countdown_is_shown_again_reported_and_the_series_ends(self):
        app = self.start_ready(VM, num_snaps=4, snaps_interval=3)
        main = app.main
        main.click(main.button('Take Snapshots'))
        wait_until(lambda: len(self.standin.ended_takes()) == 1 and not app.has_page('Taking Snapshot'),
                   timeout=30, what='the countdown after the first snapshot')
        main.crash()
        self.closed_report(app, WINDOW_FAILED)
        # The main document loaded again: a form, not the progress of a series that is gone.
        main = app.wait_for_main()
        wait_until(lambda: main.button('Take Snapshots').enabled, what='the form usable again')
        # Past the time the second snapshot was due.
        time.sleep(4)
        takes = self.standin.takes()
        self.assertEqual(len(takes), 1, 'no snapshot after the series ended')
        self.assertEqual(takes[0].exit_code, 0)
        self.assertEqual([s.name for s in self.standin.snapshots(VM)], ['Snapshot_1'])
        # Nothing waits for the page that crashed: the window closes at once, without a question.
        app.close_by_window_manager()
        self.assertEqual(app.wait_for_exit(), 0)

    def test_a_crashed_snapshot_window_is_closed_and_reported_and_the_take_ends(self):
        self.standin.set('take.duration_ms', 4000)
        app = self.start_ready(VM, num_snaps=2, snaps_interval=1)
        main = app.main
        main.click(main.button('Take Snapshots'))
        snapshot_window = app.page('Taking Snapshot', timeout=30)
        wait_until(self.standin.takes, what='the take started')
        snapshot_window.crash()
        wait_until(lambda: not snapshot_window.exists(), what='the snapshot window closed')
        self.closed_report(app, DIALOGUE_FAILED)
        # The snapshot window ended without an outcome: the series ends as cancelled, and the take
        # VirtualBox was running is left to finish, not cut off.
        cancelled = main.dialog('Snapshots Sequence Cancelled', timeout=10)
        self.assertEqual(cancelled.paragraphs(), ['Taking snapshots has been cancelled.',
                                                  f'0 out of 2 snapshots of "{VM}" were taken at intervals of 1 seconds.'])
        [take] = wait_until(lambda: [t for t in self.standin.takes() if t.end_ms is not None],
                            what='the take ended')
        self.assertEqual(take.exit_code, 0)
        main.click(cancelled.find('button', 'OK'))
        wait_until(lambda: main.button('Take Snapshots').enabled, what='the form back')
        time.sleep(2)
        self.assertEqual(len(self.standin.takes()), 1, 'no snapshot after the series ended')
