"""The snapshot dialogue stays while its snapshot runs.

This case relies on the native side ignoring the window manager's close requests for a dialogue
that asked so (view.preventClose)."""
import time

from tarnwick_e2e import TarnwickTestCase, document, documents_titled, is_enabled, paragraph_texts, press, \
    wait_until

VM = 'Build Box'


class SnapshotDialogueTest(TarnwickTestCase):

    def test_a_close_request_while_the_snapshot_runs_is_ignored(self):
        self.start_window_manager()
        self.standin.create_vms(VM)
        app = self.start_app(self.settings(vm_name=VM, num_snaps=2, snaps_interval=1))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        self.standin.set('take.duration_ms', 4000)
        press(app.button('Take Snapshots'))
        document('Taking Snapshot')
        app.close_by_window_manager(app.window_titled('Taking Snapshot'))
        time.sleep(1.5)
        [take] = self.standin.takes()
        self.assertIsNone(take.end_ms, 'the snapshot still runs')
        self.assertTrue(documents_titled('Taking Snapshot'), 'and its dialogue is still there')
        completed = app.dialog('Snapshots Sequence Completed', timeout=60)
        self.assertIn(f'2 snapshots of "{VM}" were taken at intervals of 1 seconds.', paragraph_texts(completed))
        takes = self.standin.takes()
        self.assertGreaterEqual(takes[1].start_ms, takes[0].end_ms, 'one snapshot at a time')
