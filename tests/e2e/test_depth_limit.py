"""Before a series: a machine whose snapshots nest so deep that the series could not finish."""
import time

from tarnwick_e2e import Atspi, TarnwickTestCase, find, is_enabled, paragraph_texts, press, wait_until

VM = 'Deep Box'


class DepthLimitTest(TarnwickTestCase):

    def start_ready(self, nested, **settings):
        self.standin.create_vms(VM)
        self.standin.fill(VM, nested, 'old')
        app = self.start_app(self.settings(vm_name=VM, snaps_prefix='prefix', **settings))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        return app

    def test_a_series_that_would_pass_the_limit_does_not_start_and_says_why(self):
        app = self.start_ready(248, num_snaps=5, snaps_interval=1)
        press(app.button('Take Snapshots'))
        dialog = app.dialog('Too Many Nested Snapshots')
        self.assertEqual(paragraph_texts(dialog), [
            'This machine holds 248 nested snapshots, and VirtualBox allows only 2 more.',
            'A series of 5 snapshots cannot finish. Switch on "Keep Only the Newest" in Settings, or delete '
            'older snapshots, to let a longer series run.'])
        press(find(dialog, Atspi.Role.PUSH_BUTTON, 'OK'))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='the form back')
        time.sleep(2)
        self.assertEqual([c.args for c in self.standin.snapshot_commands()],
                         [['snapshot', VM, 'list', '--machinereadable']], 'no snapshot taken')
        self.assertEqual(len(self.standin.snapshots(VM)), 248)

    def test_keeping_the_newest_one_two_below_the_limit_runs_a_series_of_five(self):
        # Right after each take the series holds two snapshots: the 250th nested one at most.
        app = self.start_ready(248, num_snaps=5, snaps_interval=1, is_keep_newest=True, keep_newest=1)
        press(app.button('Take Snapshots'))
        completed = app.dialog('Snapshots Sequence Completed', timeout=90)
        self.assertIn(f'5 snapshots of "{VM}" were taken at intervals of 1 seconds.', paragraph_texts(completed))
        names = [s.name for s in self.standin.snapshots(VM)]
        self.assertEqual(names, [f'old{n}' for n in range(1, 249)] + ['prefix5'])
        self.assertTrue(all(c.exit_code == 0 for c in self.standin.snapshot_commands()))
