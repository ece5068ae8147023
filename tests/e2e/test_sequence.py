"""The snapshot sequence, as the VBoxManage stand-in sees it: what was taken, in which order, when."""
import time

from tarnwick_e2e import Atspi, TarnwickTestCase, document, documents_titled, error_log_entries, \
    failed_run_text, find, is_enabled, paragraph_texts, press, run, shown_details, value_of, wait_until, xdotool

VM = 'Build Box'
TAKE_FAILED = 'Child process did not exit correctly while taking a snapshot.'


def now_ms():
    return int(time.time() * 1000)


class SequenceTest(TarnwickTestCase):

    def start_ready(self, **settings):
        self.standin.create_vms(VM)
        app = self.start_app(self.settings(vm_name=VM, **settings))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        return app

    def ended_takes(self, count):
        return wait_until(lambda: [t for t in self.standin.takes() if t.end_ms is not None][:count]
                          if len([t for t in self.standin.takes() if t.end_ms is not None]) >= count else None,
                          timeout=60, what=f'{count} snapshots taken')

    def test_three_snapshots_one_second_apart_complete_in_order(self):
        app = self.start_ready(num_snaps=3, snaps_interval=1, snaps_prefix='prefix')
        press(app.button('Take Snapshots'))
        completed = app.dialog('Snapshots Sequence Completed', timeout=60)
        self.assertEqual(paragraph_texts(completed), ['All snapshots have been completed.',
                                                      f'3 snapshots of "{VM}" were taken at intervals of 1 seconds.'])
        self.assertEqual([s.name for s in self.standin.snapshots(VM)], ['prefix1', 'prefix2', 'prefix3'])
        takes = self.standin.takes()
        self.assertEqual([t.args for t in takes],
                         [['snapshot', VM, 'take', f'prefix{n}', '--pause'] for n in (1, 2, 3)])
        self.assertTrue(all(t.exit_code == 0 for t in takes))
        for earlier, later in zip(takes, takes[1:]):
            gap = later.start_ms - earlier.end_ms
            self.assertGreaterEqual(gap, 990, 'the interval runs from the end of a snapshot')
            self.assertLess(gap, 3000)
        press(find(completed, Atspi.Role.PUSH_BUTTON, 'OK'))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='the form back')

    def test_delay_first_snapshot_makes_the_first_take_wait_one_interval(self):
        self.standin.create_vms(VM)
        for delayed, earliest, latest in ((True, 3000, 6000), (False, 0, 2000)):
            with self.subTest(delayed=delayed):
                before = len(self.standin.takes())
                app = self.start_app(self.settings(vm_name=VM, num_snaps=1, snaps_interval=3,
                                                   is_first_snap_immediate=delayed))
                wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
                pressed = now_ms()
                press(app.button('Take Snapshots'))
                app.dialog('Snapshots Sequence Completed', timeout=60)
                first = self.standin.takes()[before]
                self.assertGreaterEqual(first.start_ms - pressed, earliest - 10)
                self.assertLess(first.start_ms - pressed, latest)
                app.kill()

    def test_cancel_during_the_countdown_after_two_of_five(self):
        app = self.start_ready(num_snaps=5, snaps_interval=6)
        press(app.button('Take Snapshots'))
        self.ended_takes(2)
        wait_until(lambda: not documents_titled('Taking Snapshot'), what='the countdown after the second')
        bar = app.find(Atspi.Role.PROGRESS_BAR, 'Snapshots')
        wait_until(lambda: value_of(bar) == 40, what='the snapshots bar at 40 %')
        self.assertEqual(bar.get_attributes().get('valuetext'), '40%, 3/5 remaining')
        press(app.button('Cancel'))
        # The cancelling dialogue stands until the countdown's next tick, a second at most; on a
        # loaded machine the first look may already find what replaced it.
        def cancelling_texts():
            for dialog in app.find_all(Atspi.Role.DIALOG, 'Cancelling Snapshots Sequence'):
                return paragraph_texts(dialog) or None
            return 'replaced' if app.is_shown(Atspi.Role.DIALOG, 'Snapshots Sequence Cancelled') else None
        seen = wait_until(cancelling_texts, timeout=5, what='a cancelling or cancelled dialogue')
        if seen != 'replaced':
            self.assertIn('The snapshots sequence is being cancelled, please wait...', seen)
        cancelled = app.dialog('Snapshots Sequence Cancelled', timeout=5)
        self.assertEqual(paragraph_texts(cancelled), ['Taking snapshots has been cancelled.',
                                                      f'2 out of 5 snapshots of "{VM}" were taken at intervals of 6 seconds.'])
        self.assertFalse(app.is_shown(Atspi.Role.DIALOG, 'Cancelling Snapshots Sequence'))
        time.sleep(7)
        self.assertEqual(len(self.standin.takes()), 2, 'no snapshot after the cancel')

    def test_a_failing_third_take_shows_the_error_then_two_out_of_five(self):
        app = self.start_ready(num_snaps=5, snaps_interval=2)
        press(app.button('Take Snapshots'))
        self.ended_takes(2)
        self.standin.set('take.exit_code', 1)
        error = document('Application Error', timeout=30)
        wait_until(lambda: 'Error ID : 56' in paragraph_texts(error)
                   and (shown_details(error) or '').startswith(failed_run_text(TAKE_FAILED, 1)),
                   what='the error shown')
        self.assertFalse(app.is_shown(Atspi.Role.DIALOG, 'Snapshots Sequence Stopped'),
                         'the result comes after the error is closed')
        press(find(error, Atspi.Role.PUSH_BUTTON, "Don't Send Report"))
        stopped = app.dialog('Snapshots Sequence Stopped')
        self.assertEqual(paragraph_texts(stopped), ['Taking snapshots was stopped by the error shown.',
                                                    f'2 out of 5 snapshots of "{VM}" were taken at intervals of 2 seconds.'])
        [entry] = error_log_entries()
        self.assertEqual(entry.error_id, 56)
        self.assertTrue(entry.message.startswith(failed_run_text(TAKE_FAILED, 1)), entry.message)
        self.assertEqual(len(self.standin.takes()), 3, 'no retry')

    def test_two_sequences_in_a_row_leave_one_custom_paragraph(self):
        app = self.start_ready(num_snaps=1, snaps_interval=1)
        for _ in range(2):
            press(app.button('Take Snapshots'))
            completed = app.dialog('Snapshots Sequence Completed', timeout=60)
            press(find(completed, Atspi.Role.PUSH_BUTTON, 'OK'))
            wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='the form back')
        press(app.button('Take Snapshots'))
        completed = app.dialog('Snapshots Sequence Completed', timeout=60)
        self.assertEqual(paragraph_texts(completed), ['All snapshots have been completed.',
                                                      f'1 snapshot of "{VM}" was taken at intervals of 1 seconds.'])

    def test_a_countdown_in_a_minimized_window_starts_the_next_take_on_time(self):
        self.start_window_manager()
        app = self.start_ready(num_snaps=4, snaps_interval=2)
        main_window = app.main_window()
        press(app.button('Take Snapshots'))
        self.ended_takes(1)
        xdotool('windowminimize', main_window)
        wait_until(lambda: 'Iconic' in run(['xprop', '-id', str(main_window), 'WM_STATE']).stdout,
                   what='the window minimized')
        takes = self.ended_takes(4)
        lateness = [later.start_ms - earlier.end_ms - 2000 for earlier, later in zip(takes, takes[1:])]
        # Timers of a hidden page that were throttled would start a take a second or more late.
        for late in lateness:
            self.assertGreaterEqual(late, -10, lateness)
            self.assertLess(late, 500, lateness)

    def test_stop_and_quit_during_the_countdown_ends_the_program_and_the_sequence(self):
        self.start_window_manager()
        app = self.start_ready(num_snaps=3, snaps_interval=4)
        press(app.button('Take Snapshots'))
        self.ended_takes(1)
        wait_until(lambda: not documents_titled('Taking Snapshot'), what='the countdown')
        app.close_by_window_manager()
        stop = find(app.dialog('Quit Tarnwick?'), Atspi.Role.PUSH_BUTTON, 'Stop and Quit')
        closed = now_ms()
        press(stop)
        self.assertEqual(app.wait_for_exit(), 0)
        self.assertLess(now_ms() - closed, 10000, 'no worker is left to wait for')
        time.sleep(5)
        self.assertEqual(len(self.standin.takes()), 1, 'the sequence ended with the program')
