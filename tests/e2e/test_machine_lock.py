"""One run per machine: the window's series and tarnwick-cli take the same lock, so their snapshots
of one machine never interleave, and the one that finds the machine held says which run holds it."""
import subprocess

from tarnwick_e2e import CLI, TarnwickTestCase, document, is_enabled, paragraph_texts, press, \
    shown_details, wait_until

VM = 'Build Box'


class MachineLockTest(TarnwickTestCase):

    def cli_take(self, *options, timeout=60):
        return subprocess.run([CLI, 'take', '--vm', VM, '--vbox-path', self.vbox_path, '--no-delay-first',
                               '--prefix', 'cli-', *options],
                              capture_output=True, text=True, timeout=timeout)

    def test_tarnwick_cli_waits_for_the_windows_series_and_names_it(self):
        self.standin.create_vms(VM)
        app = self.start_app(self.settings(vm_name=VM, num_snaps=2, snaps_interval=4, snaps_prefix='window-'))
        take = app.button('Take Snapshots', timeout=30)
        wait_until(lambda: is_enabled(take), what='a valid form')
        press(take)
        wait_until(lambda: self.standin.takes(), what="the window's first take")

        refused = self.cli_take('--count', '1', '--lock-wait', '1')
        self.assertEqual(refused.returncode, 4, refused.stderr)
        self.assertIn("It is the Tarnwick window's series (process ", refused.stderr)

        # Waiting long enough, it takes its snapshot once the window's series has ended.
        waited = self.cli_take('--count', '1', '--lock-wait', '60')
        self.assertEqual(waited.returncode, 0, waited.stderr)
        takes = self.standin.takes()
        self.assertEqual([t.args[3] for t in takes], ['window-1', 'window-2', 'cli-1'])
        self.assertGreater(takes[2].start_ms, takes[1].end_ms, 'the runs never overlap')

    def test_the_window_refuses_a_series_while_tarnwick_cli_holds_the_machine(self):
        self.standin.create_vms(VM)
        cli = subprocess.Popen([CLI, 'take', '--vm', VM, '--vbox-path', self.vbox_path, '--no-delay-first',
                                '--prefix', 'cli-', '--count', '2', '--interval', '30'],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (cli.kill(), cli.wait(10)))
        wait_until(lambda: self.standin.takes(), what="tarnwick-cli's first take")
        app = self.start_app(self.settings(vm_name=VM, num_snaps=1, snaps_interval=1, snaps_prefix='window-'))
        take = app.button('Take Snapshots', timeout=30)
        wait_until(lambda: is_enabled(take), what='a valid form')
        press(take)
        error = document('Application Error', timeout=30)
        details = wait_until(lambda: shown_details(error), what='the error shown')
        self.assertIn(f'Another Tarnwick run is taking snapshots of "{VM}".', details)
        self.assertIn('It is tarnwick-cli take (process ', details)
        self.assertEqual([t.args[3] for t in self.standin.takes()], ['cli-1'], 'the window took nothing')
