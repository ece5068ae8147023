"""Closing the window while the machine list is still arriving, with Save on Exit on.

The list comes late (the stand-in waits before answering `list vms`); the window is closed by
the window manager at several moments of that wait and right as the answer comes. Each time the
remembered machine must be saved as it was (never the list's first machine, never none), and
the process must end promptly (a worker answering after the window has gone never keeps it)."""
import time

from tarnwick_e2e import TarnwickTestCase, Timeout, error_log_entries, settings_path, wait_until

LIST_DELAY_MS = 3000


class EarlyCloseTest(TarnwickTestCase):

    def setUp(self):
        super().setUp()
        # The remembered machine is not the list's first one.
        self.standin.create_vms('Build Box', 'X')
        self.standin.set('list.duration_ms', LIST_DELAY_MS)
        self.start_window_manager()

    def close_while_the_list_arrives(self, moment):
        """Starts the app and closes it `moment` seconds after VBoxManage began listing, or
        (None) as soon as it has answered."""
        listed_before = len(self.standin.runs_of('list', 'vms'))
        app = self.start_app(self.settings(is_save_on_exit=True, vm_name='X'))
        wait_until(lambda: len(self.standin.runs_of('list', 'vms')) > listed_before,
                   what='VBoxManage listing the machines')
        if moment is None:
            wait_until(lambda: self.standin.runs_of('list', 'vms')[-1].end_ms is not None,
                       interval=0.005, what='the list answered')
        else:
            time.sleep(moment)
        app.close_by_window_manager()
        try:
            exit_code = app.wait_for_exit(timeout=10.0)
        except Timeout:
            exit_code = None  # still running
        saved = settings_path().read_bytes()
        app.kill()
        return saved, exit_code

    def test_the_remembered_machine_is_saved_whenever_the_window_closes(self):
        expected = self.settings(is_save_on_exit=True, vm_name='X').file_bytes()
        for moment in (0.3, 1.5, 2.6, None, None, None):
            with self.subTest(moment=moment):
                saved, exit_code = self.close_while_the_list_arrives(moment)
                self.assertEqual(saved, expected)
                self.assertEqual(exit_code, 0, 'the process should end promptly')
        self.assertEqual(error_log_entries(), [])
