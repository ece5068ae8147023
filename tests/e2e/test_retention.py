"""A series that keeps only its newest snapshots: what it deletes, when, and what a failed delete
does. The stand-in's log and snapshots say what really happened."""
import time

from tarnwick_e2e import Atspi, TarnwickTestCase, document, error_log_entries, failed_run_text, find, \
    is_enabled, paragraph_texts, press, shown_details, slow, text_of, wait_until

VM = 'Build Box'
DELETE_FAILED = 'Child process did not exit correctly while deleting a snapshot.'


class RetentionTest(TarnwickTestCase):

    def start_ready(self, **settings):
        app = self.start_app(self.settings(vm_name=VM, snaps_prefix='prefix', snaps_interval=1,
                                           is_keep_newest=True, **settings))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        return app

    def test_keeping_two_of_six_leaves_the_newest_two_and_everything_from_before(self):
        # Snapshots from before the press bear the names this series gives its own: only UUIDs
        # tell them apart. Another machine's snapshots bear them too.
        self.standin.create_vms(VM, 'Other')
        self.standin.fill(VM, 3, 'prefix')
        self.standin.fill('Other', 2, 'prefix')
        self.standin.set('delete.duration_ms', 1500)
        before = self.standin.snapshots(VM)
        other = self.standin.snapshots('Other')
        app = self.start_ready(num_snaps=6, keep_newest=2)
        press(app.button('Take Snapshots'))

        # Each of the series' snapshots lives at least two intervals: watch their UUIDs appear.
        status = app.find(element_id='progress_status')
        taken, statuses = {}, set()
        old = {s.uuid for s in before}
        while not app.is_shown(Atspi.Role.DIALOG, 'Snapshots Sequence Completed'):
            for snapshot in self.standin.snapshots(VM):
                if snapshot.uuid not in old:
                    taken.setdefault(snapshot.name, snapshot.uuid)
            try:
                statuses.add(text_of(status))
            except Exception:
                pass  # the view is being switched
            time.sleep(0.05)
        completed = app.dialog('Snapshots Sequence Completed')
        self.assertIn(f'6 snapshots of "{VM}" were taken at intervals of 1 seconds.', paragraph_texts(completed))
        self.assertEqual(sorted(taken), [f'prefix{n}' for n in range(1, 7)])
        for n in (1, 2, 3, 4):
            self.assertIn(f'Removing the older snapshot "prefix{n}"...', statuses)

        after = self.standin.snapshots(VM)
        self.assertEqual([s.uuid for s in after], [s.uuid for s in before] + [taken['prefix5'], taken['prefix6']])
        self.assertEqual(after[3].parent, before[-1].uuid, 'the newest two hang below the snapshots from before')
        self.assertEqual(self.standin.snapshots('Other'), other)

        commands = [c.args for c in self.standin.snapshot_commands()]
        take = lambda n: ['snapshot', VM, 'take', f'prefix{n}', '--pause']  # noqa: E731
        delete = lambda n: ['snapshot', VM, 'delete', taken[f'prefix{n}']]  # noqa: E731
        self.assertEqual(commands, [['snapshot', VM, 'list', '--machinereadable'], take(1), take(2), take(3),
                                    delete(1), take(4), delete(2), take(5), delete(3), take(6), delete(4)])
        runs = self.standin.snapshot_commands()
        self.assertTrue(all(r.exit_code == 0 for r in runs))
        # The delete runs inside the interval that began when the take ended; it takes longer
        # here, so the next take follows it at once.
        takes = [r for r in runs if r.args[2] == 'take']
        for earlier, later in zip(takes, takes[1:]):
            self.assertGreaterEqual(later.start_ms - earlier.end_ms, 990)

    def keeps_its_newest_two_of_four(self, **output):
        # Real installations print warnings before every command's output and their messages in
        # VirtualBox's UI language: the series starts on a machine without snapshots, names what
        # it took and deletes exactly its older ones.
        self.standin.create_vms(VM)
        for key, value in output.items():
            self.standin.set(f'output.{key}', value)
        app = self.start_ready(num_snaps=4, keep_newest=2)
        press(app.button('Take Snapshots'))
        completed = app.dialog('Snapshots Sequence Completed', timeout=60)
        self.assertIn(f'4 snapshots of "{VM}" were taken at intervals of 1 seconds.', paragraph_texts(completed))
        self.assertEqual([s.name for s in self.standin.snapshots(VM)], ['prefix3', 'prefix4'])
        taken = {r.args[3]: r for r in self.standin.takes()}
        self.assertEqual(sorted(taken), ['prefix1', 'prefix2', 'prefix3', 'prefix4'])
        deleted = [r.args[3] for r in self.standin.runs_of('snapshot', VM, 'delete')]
        kept = {s.uuid for s in self.standin.snapshots(VM)}
        self.assertEqual(len(deleted), 2)
        self.assertFalse(kept & set(deleted), 'only the older snapshots were deleted')
        runs = [r for r in self.standin.log() if r.args[0] in ('snapshot', 'showvminfo')]
        self.assertTrue(all(r.exit_code == 0 for r in runs if r.args[2] in ('take', 'delete')))
        self.assertEqual(error_log_entries(), [])
        return [r.args[:3] for r in runs]

    def test_under_warnings_a_series_keeping_two_deletes_its_two_older_snapshots(self):
        commands = self.keeps_its_newest_two_of_four(warnings='both')
        # The depth check asks showvminfo whether the machine has no snapshots; each take names
        # its snapshot in its English sentence.
        self.assertEqual(commands[:2], [['snapshot', VM, 'list'], ['showvminfo', VM, '--machinereadable']])
        self.assertEqual([c[2] for c in commands[2:]], ['take', 'take', 'take', 'delete', 'take', 'delete'])

    def test_in_russian_a_series_keeping_two_deletes_its_two_older_snapshots(self):
        commands = self.keeps_its_newest_two_of_four(language='ru', warnings='user')
        # In Russian each take is named by the snapshot list after it.
        self.assertEqual([c[2] for c in commands[2:]],
                         ['take', 'list', 'take', 'list', 'take', 'list', 'delete', 'take', 'list', 'delete'])

    def test_a_failing_delete_ends_the_series_with_the_error_then_the_count(self):
        self.standin.create_vms(VM)
        app = self.start_ready(num_snaps=5, keep_newest=1)
        self.standin.set('delete.fail', 1)
        press(app.button('Take Snapshots'))
        error = document('Application Error', timeout=30)
        wait_until(lambda: 'Error ID : 56' in paragraph_texts(error)
                   and (shown_details(error) or '').startswith(
                       failed_run_text(DELETE_FAILED, 1) + "Deleting snapshot 'prefix1' ("),
                   what='the error shown')
        self.assertFalse(app.is_shown(Atspi.Role.DIALOG, 'Snapshots Sequence Stopped'),
                         'the result comes after the error is closed')
        press(find(error, Atspi.Role.PUSH_BUTTON, "Don't Send Report"))
        stopped = app.dialog('Snapshots Sequence Stopped')
        self.assertEqual(paragraph_texts(stopped), ['Taking snapshots was stopped by the error shown.',
                                                    f'2 out of 5 snapshots of "{VM}" were taken at intervals of 1 seconds.'])
        [entry] = error_log_entries()
        self.assertEqual(entry.error_id, 56)
        self.assertTrue(entry.message.startswith(failed_run_text(DELETE_FAILED, 1)), entry.message)
        self.assertIn('Hard disk', entry.message)
        time.sleep(3)
        self.assertEqual([c.args[2] for c in self.standin.snapshot_commands()], ['list', 'take', 'take', 'delete'],
                         'no retry and no take after the failed delete')
        self.assertEqual([s.name for s in self.standin.snapshots(VM)], ['prefix1', 'prefix2'],
                         'the snapshot whose delete failed stays')

    @slow
    def test_a_series_of_300_keeping_3_never_nests_more_than_3_deeper_between_snapshots(self):
        self.standin.create_vms(VM)
        self.standin.fill(VM, 5, 'old')
        self.standin.set('take.duration_ms', 0)
        app = self.start_ready(num_snaps=300, keep_newest=3)
        press(app.button('Take Snapshots'))
        completed = app.dialog('Snapshots Sequence Completed', timeout=1500)
        self.assertIn(f'300 snapshots of "{VM}" were taken at intervals of 1 seconds.', paragraph_texts(completed))
        names = [s.name for s in self.standin.snapshots(VM)]
        self.assertEqual(names, ['old1', 'old2', 'old3', 'old4', 'old5', 'prefix298', 'prefix299', 'prefix300'])

        # The chain's depth, replayed from the log: one command at a time, each take one deeper,
        # each delete one shallower.
        runs = self.standin.snapshot_commands()
        self.assertEqual(runs[0].args[2], 'list')
        runs = runs[1:]
        self.assertTrue(all(r.exit_code == 0 for r in runs))
        for earlier, later in zip(runs, runs[1:]):
            self.assertGreaterEqual(later.start_ms, earlier.end_ms, 'one command at a time')
        depth, at_rest, peak = 5, [], 5
        for run in runs:
            if run.args[2] == 'take':
                at_rest.append(depth)
                depth += 1
            else:
                self.assertEqual(run.args[2], 'delete')
                depth -= 1
            peak = max(peak, depth)
        at_rest.append(depth)
        self.assertEqual(max(at_rest), 5 + 3, 'between snapshots, at most the 3 kept')
        self.assertEqual(peak, 5 + 4, 'right after a take, before the oldest goes')
        self.assertEqual(depth, 8)

        takes = [r for r in runs if r.args[2] == 'take']
        deletes = [r for r in runs if r.args[2] == 'delete']
        self.assertEqual((len(takes), len(deletes)), (300, 297))
        gaps = [later.start_ms - earlier.end_ms for earlier, later in zip(takes, takes[1:])]
        self.assertGreaterEqual(min(gaps), 990, 'the interval runs from the end of a take')
        print(f'300 snapshots keeping 3: {(runs[-1].end_ms - takes[0].start_ms) / 1000:.1f} s from the first '
              f'take to the last delete; take end to next take start: without a delete '
              f'{gaps[:3]} ms, with one: mean {sum(gaps[3:]) / len(gaps[3:]):.0f} ms, '
              f'max {max(gaps[3:])} ms; deletes: mean '
              f'{sum(d.end_ms - d.start_ms for d in deletes) / len(deletes):.0f} ms')
