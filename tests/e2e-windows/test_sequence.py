"""A snapshot series as the user sees it (a snapshot window per take, the progress, the outcome)
and as the VBoxManage stand-in saw it (what was run, in which order, when)."""
import time

from windows_e2e import Page, WindowsTestCase, wait_until

VM = 'Build Box'
# Long enough that a late snapshot window (slow to open under Wine on a busy machine) still
# tells one interval from two.
INTERVAL = 6


class SequenceTest(WindowsTestCase):

    def test_three_snapshots_each_in_its_snapshot_window_then_the_outcome(self):
        self.standin.set('take.duration_ms', 1500)
        app = self.start_ready(VM, num_snaps=3, snaps_interval=INTERVAL, snaps_prefix='prefix')
        main = app.main
        main.click(main.button('Take Snapshots'))

        # Each take shows a window of its own: its page, and Wine's window titled by that page.
        windows = {}
        progress = []

        def watch():
            for info in self.browser.pages():
                if info['title'] == 'Taking Snapshot' and info['targetId'] not in windows:
                    page = Page(self.browser, info['targetId'])
                    lines = wait_until(lambda: page.paragraphs() if len(page.paragraphs()) >= 2 else None,
                                       what='the snapshot window filled')
                    windows[info['targetId']] = (lines[:2], 'Taking Snapshot' in self.display.windows().values())
            ended = len(self.standin.ended_takes())
            if ended == 1 and not self.browser.has_page(title='Taking Snapshot') and not progress:
                bar = main.find('progressbar', 'Snapshots')
                progress.append(bar.attribute('aria-valuetext'))
            return main.is_shown('dialog', 'Snapshots Sequence Completed')
        wait_until(watch, timeout=90, interval=0.05, what='the series completed')

        self.assertEqual(sorted(lines for lines, _ in windows.values()),
                         [[VM, f'prefix{n} ({n} of 3)'] for n in (1, 2, 3)])
        self.assertEqual(progress, ['33%, 2/3 remaining'], 'the progress between the first and second')
        completed = main.dialog('Snapshots Sequence Completed')
        self.assertEqual(completed.paragraphs(), ['All snapshots have been completed.',
                                                  f'3 snapshots of "{VM}" were taken at intervals of {INTERVAL} seconds.'])

        self.assertEqual([s.name for s in self.standin.snapshots(VM)], ['prefix1', 'prefix2', 'prefix3'])
        takes = self.standin.takes()
        self.assertEqual([t.args for t in takes],
                         [['snapshot', VM, 'take', f'prefix{n}', '--pause'] for n in (1, 2, 3)])
        self.assertTrue(all(t.exit_code == 0 for t in takes))
        # The interval runs from the end of a snapshot. Each snapshot window opens a little ahead
        # of its time; under Wine, opening it (a Win32 window, a Chromium page) and starting
        # VBoxManage.exe take up to a few seconds on a busy machine: the upper bound only tells
        # one interval from two.
        for earlier, later in zip(takes, takes[1:]):
            gap = later.start_ms - earlier.end_ms
            self.assertGreaterEqual(gap, INTERVAL * 1000 - 10, 'the interval runs from the end of a snapshot')
            self.assertLess(gap, 2 * INTERVAL * 1000, 'one interval, not two')

        main.click(completed.find('button', 'OK'))
        wait_until(lambda: main.button('Take Snapshots').enabled, what='the form back')
        self.assertFalse(main.is_shown('dialog', 'Snapshots Sequence Completed'))
        # Each snapshot window was Wine's window titled by its document.
        self.assertEqual([titled for _, titled in windows.values()], [True] * 3)

    def test_cancel_during_the_countdown_ends_the_series_after_two_of_five(self):
        app = self.start_ready(VM, num_snaps=5, snaps_interval=5)
        main = app.main
        main.click(main.button('Take Snapshots'))
        wait_until(lambda: len(self.standin.ended_takes()) == 2 and not self.browser.has_page(title='Taking Snapshot'),
                   timeout=40, what='the countdown after the second snapshot')
        bar = main.find('progressbar', 'Snapshots')
        self.assertEqual(bar.attribute('aria-valuetext'), '40%, 3/5 remaining')
        main.click(main.button('Cancel'))
        cancelled = main.dialog('Snapshots Sequence Cancelled', timeout=10)
        self.assertEqual(cancelled.paragraphs(), ['Taking snapshots has been cancelled.',
                                                  f'2 out of 5 snapshots of "{VM}" were taken at intervals of 5 seconds.'])
        self.assertFalse(main.is_shown('dialog', 'Cancelling Snapshots Sequence'))
        # Past the time the third snapshot was due.
        due = self.standin.takes()[1].end_ms / 1000 + 5
        time.sleep(max(0.0, due + 1 - time.time()))
        self.assertEqual(len(self.standin.takes()), 2, 'no snapshot after the cancel')
