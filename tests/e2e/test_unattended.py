"""Series that run unattended, in the window: described takes, numbering that goes on and a busy
machine tried again, the same as tarnwick-cli runs them. The stand-in's log says what ran."""
import re
import subprocess
import time

from tarnwick_e2e import CLI, Atspi, Standin, TarnwickTestCase, document, find, is_enabled, paragraph_texts, \
    press, shown_details, text_of, wait_until

VM = 'Build Box'
TAKE_FAILED = 'Child process did not exit correctly while taking a snapshot.'
LOCKED = f"The machine '{VM}' is already locked by a session"
# The waits for a busy machine (5, 10 and 20 s in use) shortened to 5, 10 and 20 times this.
BUSY_WAIT_UNIT_MS = 50
STARTED = re.compile(r'of the series started \S+ ')


def masked(commands):
    """The commands with the series' start time in their descriptions masked: the fronts start
    at different moments."""
    return [[STARTED.sub('of the series started <start> ', arg) for arg in args] for args in commands]


class UnattendedTest(TarnwickTestCase):

    def start_series(self, wait_unit_ms=BUSY_WAIT_UNIT_MS, **settings):
        values = dict(vm_name=VM, snaps_prefix='nightly-', snaps_interval=1)
        values.update(settings)
        app = self.start_app(self.settings(**values),
                             extra_env={'TARNWICK_BUSY_WAIT_UNIT_MS': str(wait_unit_ms)})
        take = app.button('Take Snapshots', timeout=30)
        wait_until(lambda: is_enabled(take), what='a valid form')
        press(take)
        return app

    def statuses_until(self, app, dialogue):
        """The progress view's status lines seen until the dialogue `dialogue` shows."""
        status = app.find(element_id='progress_status')
        seen = set()
        deadline = time.monotonic() + 60
        while not app.is_shown(Atspi.Role.DIALOG, dialogue):
            self.assertLess(time.monotonic(), deadline, f'waiting for "{dialogue}"')
            try:
                seen.add(text_of(status))
            except Exception:
                pass  # the view is being switched
            time.sleep(0.02)
        return seen

    def prepare(self, standin):
        standin.create_vms(VM)
        standin.fill(VM, 4, 'nightly-')
        standin.set('take.duration_ms', 100)
        standin.set('take.locked', 1)

    def test_the_window_and_tarnwick_cli_run_the_same_commands_for_the_same_series(self):
        self.prepare(self.standin)
        app = self.start_series(num_snaps=3, is_describe_snapshots=True, is_continue_numbering=True)
        statuses = self.statuses_until(app, 'Snapshots Sequence Completed')
        self.assertIn('Machine busy, trying again in 5 s (1 of 3)', statuses)
        window = [c.args for c in self.standin.snapshot_commands()]

        cli_standin = Standin(self.folder.path / 'virtualbox-cli')
        self.prepare(cli_standin)
        subprocess.run([CLI, 'take', '--vm', VM, '--vbox-path', str(cli_standin.folder), '--count', '3',
                        '--interval', '1', '--prefix', 'nightly-', '--no-delay-first', '--description',
                        '--continue-numbering', '--retry-busy', '--pause', '--keep-all',
                        '--busy-wait-unit-ms', str(BUSY_WAIT_UNIT_MS)],
                       check=True, capture_output=True, text=True, timeout=60)
        cli = [c.args for c in cli_standin.snapshot_commands()]

        self.assertEqual(masked(window), masked(cli))
        takes = [c for c in window if c[2] == 'take']
        self.assertEqual([c[3] for c in takes], ['nightly-5', 'nightly-5', 'nightly-6', 'nightly-7'],
                         'the locked take tried again under its number; numbering goes on after nightly-4')
        self.assertRegex(takes[-1][5], r'^Taken by Tarnwick \S+: snapshot 3 of 3 of the series started '
                                       r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d \(interval 1 s\)\.$')
        self.assertEqual([s.name for s in self.standin.snapshots(VM)][4:], ['nightly-5', 'nightly-6', 'nightly-7'])

    def test_a_machine_locked_for_two_takes_still_gets_every_snapshot(self):
        self.standin.create_vms(VM)
        self.standin.set('take.locked', 2)
        app = self.start_series(num_snaps=3, snaps_interval=2)
        statuses = self.statuses_until(app, 'Snapshots Sequence Completed')
        self.assertTrue({'Machine busy, trying again in 5 s (1 of 3)',
                         'Machine busy, trying again in 10 s (2 of 3)'} <= statuses, statuses)
        completed = app.dialog('Snapshots Sequence Completed')
        self.assertIn(f'3 snapshots of "{VM}" were taken at intervals of 2 seconds.', paragraph_texts(completed))
        self.assertEqual([s.name for s in self.standin.snapshots(VM)], ['nightly-1', 'nightly-2', 'nightly-3'])
        self.assertEqual([c.args[3] for c in self.standin.takes()], ['nightly-1'] * 3 + ['nightly-2', 'nightly-3'])

    def test_a_machine_locked_for_five_takes_ends_the_series_with_the_first_failure(self):
        self.standin.create_vms(VM)
        self.standin.set('take.locked', 5)
        app = self.start_series(num_snaps=2, snaps_interval=60)
        error = document('Application Error', timeout=30)
        details = wait_until(lambda: shown_details(error), what='the error shown')
        self.assertTrue(details.startswith(TAKE_FAILED), details)
        self.assertIn(LOCKED, details)
        self.assertIn('VBOX_E_INVALID_OBJECT_STATE', details)
        press(find(error, Atspi.Role.PUSH_BUTTON, "Don't Send Report"))
        stopped = app.dialog('Snapshots Sequence Stopped')
        self.assertIn(f'0 out of 2 snapshots of "{VM}" were taken at intervals of 60 seconds.',
                      paragraph_texts(stopped))
        self.assertEqual(len(self.standin.takes()), 4, 'the take and its 3 retries')
        self.assertEqual(self.standin.snapshots(VM), [])

    def test_cancel_ends_the_wait_for_a_busy_machine_at_once(self):
        self.standin.create_vms(VM)
        self.standin.set('take.locked', 5)
        # The waits as in use: 5 s before the first retry.
        app = self.start_series(wait_unit_ms=1000, num_snaps=2, snaps_interval=60)
        status = app.find(element_id='progress_status')
        wait_until(lambda: text_of(status) == 'Machine busy, trying again in 5 s (1 of 3)', what='the busy status')
        press(app.button('Cancel'))
        cancelled = app.dialog('Snapshots Sequence Cancelled', timeout=5)
        [locked] = self.standin.takes()
        self.assertLess(time.time() * 1000, locked.end_ms + 5000, 'ended before the wait would have')
        self.assertIn(f'0 out of 2 snapshots of "{VM}" were taken at intervals of 60 seconds.',
                      paragraph_texts(cancelled))
        time.sleep(6)
        self.assertEqual(len(self.standin.takes()), 1, 'no retry after the cancel')
