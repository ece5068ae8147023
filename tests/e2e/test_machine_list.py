"""The machine list: which machine is selected after the list is read, a failed read, and the
keys and pointer of a desktop list."""
import os
import time
from pathlib import Path

from tarnwick_e2e import Atspi, Standin, TarnwickTestCase, document, documents_titled, error_log_entries, \
    failed_run_text, find, find_all, is_enabled, paragraph_texts, press, shown_details, wait_until, xdotool

LIST_FAILED = 'Child process did not exit correctly while getting virtual machine names.'
NO_MACHINES = 'No virtual machines are attached to the specified VirtualBox installation.'
AS_ROOT = ("Tarnwick runs as root, but VirtualBox keeps each user's machines apart and alice is signed in "
           "here: start Tarnwick as alice, not with sudo or su.")


def login_uid_known():
    """Whether this process has an audit login uid, which outweighs SUDO_USER."""
    try:
        return int(Path('/proc/self/loginuid').read_text()) != 2**32 - 1
    except (OSError, ValueError):
        return False


class MachineListTest(TarnwickTestCase):

    def test_the_remembered_machine_is_selected_while_it_is_listed(self):
        self.standin.create_vms('A', 'B', 'C')
        cases = [
            # remembered name, selected after the list arrived
            ('B', 'B'),
            ('C', 'C'),
            ('Not a machine', 'A'),
            ('', 'A'),
        ]
        for remembered, selected in cases:
            with self.subTest(remembered=remembered):
                app = self.start_app(self.settings(vm_name=remembered))
                wait_until(lambda: app.machines() == (['A', 'B', 'C'], selected),
                           what=f'{selected} selected')
                wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='Take Snapshots enabled')
                app.kill()

    def test_a_machine_the_user_chose_stays_selected_when_the_list_is_read_again(self):
        self.standin.create_vms('A', 'B', 'C')
        app = self.start_app(self.settings(vm_name=''))
        wait_until(lambda: app.machines() == (['A', 'B', 'C'], 'A'), what='the first machine selected')
        app.focus(app.machine_list)
        app.key('Down', 'Down')
        wait_until(lambda: app.machines()[1] == 'C', what='C chosen with the keyboard')

        # Another VirtualBox folder lists the machines in another order.
        other = Standin(self.folder.path / 'other-virtualbox')
        other.create_vms('X', 'C', 'Y')
        app.type_into(app.entry('Virtual Box Path'), str(other.folder))
        wait_until(lambda: app.machines() == (['X', 'C', 'Y'], 'C'), what='C selected in the new list')

    def test_keys_letters_and_the_pointer_choose_as_in_a_desktop_list(self):
        long_name = 'A machine whose name is far too long for the list to show it whole, even in a wide window'
        names = ['Alpha', 'Beta', 'Build Box', 'Charlie', 'Delta', 'Echo', long_name]
        self.standin.create_vms(*names)
        app = self.start_app(self.settings(vm_name='Alpha'))
        # The long name is whole in the accessible tree, whatever the list shows of it.
        wait_until(lambda: app.machines() == (names, 'Alpha'), what='the machines listed')
        app.focus(app.machine_list)

        def chosen_after(*keys, expected):
            app.key(*keys)
            wait_until(lambda: app.machines()[1] == expected, what=f'{expected} chosen by {keys}')

        chosen_after('End', expected=long_name)
        chosen_after('Home', expected='Alpha')
        # A page is the rows the list shows less one: at least two rows here, and back.
        app.key('Next')
        wait_until(lambda: names.index(app.machines()[1]) >= 2, what='a page down')
        chosen_after('Prior', expected='Alpha')
        chosen_after('Up', expected='Alpha')  # the ends hold

        # Typed letters find a name by its beginning; the same letter again goes on to the next.
        xdotool('type', '--delay', '40', 'bu')
        wait_until(lambda: app.machines()[1] == 'Build Box', what='"bu" chooses Build Box')
        time.sleep(1)  # a pause starts the typing anew
        chosen_after('d', expected='Delta')
        time.sleep(1)
        xdotool('type', '--delay', '40', 'bb')
        wait_until(lambda: app.machines()[1] == 'Build Box', what='"bb" goes on to the second b')

        # A click chooses the row under the pointer and the list keeps the keyboard.
        shown = Atspi.Component.get_extents(app.machine_list(), Atspi.CoordType.WINDOW)

        def in_sight(row):
            extents = Atspi.Component.get_extents(row, Atspi.CoordType.WINDOW)
            return extents.y >= shown.y and extents.y + extents.height <= shown.y + shown.height
        row = [r for r in find_all(app.machine_list(), Atspi.Role.LIST_ITEM)
               if in_sight(r) and r.get_name() != 'Build Box'][-1]
        clicked = row.get_name()
        app.click(row)
        wait_until(lambda: app.machines()[1] == clicked, what=f'{clicked} chosen by a click')
        self.assertEqual(app.focused_name(), 'Virtual Machine Name')
        # The whole form stays valid: any of these machines may be snapshotted.
        self.assertTrue(is_enabled(app.button('Take Snapshots')))

    def test_a_failed_read_shows_and_logs_the_error_and_leaves_a_defined_selection(self):
        self.standin.create_vms('A', 'B', 'C')
        cases = [
            # remembered name, selected before, selected after the failed read
            ('B', 'B', 'B'),
            ('Not a machine', 'A', None),
        ]
        for remembered, before, after in cases:
            with self.subTest(remembered=remembered):
                self.standin.set('list.exit_code', '')
                app = self.start_app(self.settings(vm_name=remembered))
                wait_until(lambda: app.machines() == (['A', 'B', 'C'], before), what=f'{before} selected')
                logged = len(error_log_entries())

                self.standin.set('list.exit_code', 1)
                # The same folder typed with a trailing slash: it is read again.
                app.type_into(app.entry('Virtual Box Path'), self.vbox_path + '/')
                error = document('Application Error')
                wait_until(lambda: 'Error ID : 56' in paragraph_texts(error)
                           and (shown_details(error) or '').startswith(failed_run_text(LIST_FAILED, 1)),
                           what='the error shown')
                self.assertEqual(error_log_entries()[logged:], [], 'logged once the dialogue is closed')
                press(find(error, Atspi.Role.PUSH_BUTTON, "Don't Send Report"))
                wait_until(lambda: not documents_titled('Application Error'), what='the error dialogue closed')

                entries = wait_until(lambda: error_log_entries()[logged:], what='the Error.log entry')
                self.assertEqual([e.error_id for e in entries], [56])
                self.assertTrue(entries[0].message.startswith(failed_run_text(LIST_FAILED, 1)), entries[0].message)
                self.assertEqual(app.machines(), (['A', 'B', 'C'], after))
                self.assertEqual(is_enabled(app.button('Take Snapshots')), after is not None)
                app.kill()

    def test_a_failed_first_read_keeps_no_machines_found(self):
        self.standin.create_vms('A')
        self.standin.set('list.exit_code', 3)
        app = self.start_app(self.settings(vm_name='A'))
        error = document('Application Error')
        wait_until(lambda: (shown_details(error) or '').startswith(failed_run_text(LIST_FAILED, 3)),
                   what='the error shown')
        press(find(error, Atspi.Role.PUSH_BUTTON, "Don't Send Report"))
        wait_until(lambda: not documents_titled('Application Error'), what='the error dialogue closed')
        self.assertEqual(app.machines(), (['No machines found'], 'No machines found'))
        self.assertFalse(is_enabled(app.button('Take Snapshots')))
        self.assertEqual([e.error_id for e in wait_until(error_log_entries)], [56])

    def test_an_empty_list_says_so_when_tarnwick_runs_as_another_account(self):
        # Root without a login uid: sudo's SUDO_USER names the user signed in.
        if os.geteuid() != 0 or login_uid_known() or 'SUDO_USER' in os.environ:
            self.skipTest("the test cannot make Tarnwick another account's here")
        app = self.start_app(self.settings(), extra_env={'SUDO_USER': 'alice'})
        wait_until(lambda: app.machine_list().get_description() == AS_ROOT, what='the reason under the list')
        self.assertEqual(app.machines(), (['No machines found'], 'No machines found'))
        self.assertIn(AS_ROOT, paragraph_texts(app.root))
        app.kill()

        # The same list for the user signed in: the usual words.
        app = self.start_app(self.settings())
        wait_until(lambda: app.machine_list().get_description() == NO_MACHINES, what='the usual reason')
