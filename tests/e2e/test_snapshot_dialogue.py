"""The snapshot dialogue stays while its snapshot runs.

This case relies on the native side ignoring the window manager's close requests for a dialogue
that asked so (view.preventClose)."""
import os
import time
from pathlib import Path

from tarnwick_e2e import Atspi, TarnwickTestCase, document, documents_titled, find, find_all, is_enabled, \
    paragraph_texts, press, run, text_of, value_of, wait_until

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

    def test_without_a_compositor_the_window_is_square_and_names_what_it_takes(self):
        self.standin.create_vms(VM)
        self.standin.set('take.duration_ms', 4000)
        app = self.start_app(self.settings(vm_name=VM, num_snaps=3, snaps_interval=1, snaps_prefix='nightly-'))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        press(app.button('Take Snapshots'))
        window = document('Taking Snapshot')
        wait_until(lambda: [t for t in paragraph_texts(window) if not t.endswith('%')] == [VM, 'nightly-1 (1 of 3)'],
                   what='the machine and the snapshot named')
        wid = app.window_titled('Taking Snapshot')
        time.sleep(0.5)  # painted
        corner = run(['import', '-window', str(wid), '-crop', '1x1+1+1', '+repage', 'txt:-']).stdout
        self.assertNotIn('#000000', corner, 'a corner is not black')

    def test_a_slow_take_shows_virtualboxs_percentage_as_it_arrives(self):
        self.start_window_manager()
        self.standin.create_vms(VM)
        self.standin.set('take.duration_ms', 10000)
        app = self.start_app(self.settings(vm_name=VM, num_snaps=1, snaps_interval=1))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        press(app.button('Take Snapshots'))
        window = document('Taking Snapshot')
        bar = find(window, Atspi.Role.PROGRESS_BAR, 'Snapshot progress', timeout=30)

        def intermediate():
            percent = int(value_of(bar))
            shown = f'{percent}%'
            agreed = shown in paragraph_texts(window) and bar.get_attributes().get('valuetext') == shown
            return percent if 20 <= percent <= 80 and agreed else None
        percent = wait_until(intermediate, timeout=30, what='an intermediate percentage, shown and told alike')
        [take] = self.standin.takes()
        self.assertIsNone(take.end_ms, f'the snapshot still runs at {percent}%')
        [told] = [p for p in find_all(window, Atspi.Role.PARAGRAPH) if text_of(p).endswith('%')]
        self.assertEqual(told.get_attributes().get('live'), 'polite', 'each new percentage is announced politely')
        # Kept with the case's folder (TARNWICK_E2E_KEEP=1): the window as a user sees it mid-take.
        app.screenshot(Path(os.environ['XDG_STATE_HOME']) / 'snapshot-window-mid-take.png',
                       app.window_titled('Taking Snapshot'))
        completed = app.dialog('Snapshots Sequence Completed', timeout=60)
        self.assertIn(f'1 snapshot of "{VM}" was taken at intervals of 1 seconds.', paragraph_texts(completed))
