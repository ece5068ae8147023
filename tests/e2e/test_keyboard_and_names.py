"""What a keyboard and screen reader user meets: names, roles and the tab order."""
from tarnwick_e2e import Atspi, TarnwickTestCase, documents_titled, find_all, is_enabled, keys_as_they_are, press, \
    wait_until


class KeyboardAndNamesTest(TarnwickTestCase):

    def test_every_control_has_the_name_of_its_visible_label(self):
        self.standin.create_vms('A')
        app = self.start_app(self.settings(vm_name='A'))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        expected = {
            Atspi.Role.ENTRY: ['Virtual Box Path', 'Snapshots Prefix', 'Number of Snapshots',
                               'Snapshot Interval (seconds)'],
            Atspi.Role.LIST_BOX: ['Virtual Machine Name'],
            Atspi.Role.PUSH_BUTTON: ['Help', 'Minimize', 'Maximize', 'Close', 'Settings', 'Browse...',
                                     'Take Snapshots'],
        }
        for role, names in expected.items():
            self.assertEqual([e.get_name() for e in find_all(app.root, role)], names, role.value_nick)
        # The switches are named by their captions.
        press(app.button('Settings'))
        switches = find_all(app.dialog('Settings'), Atspi.Role.TOGGLE_BUTTON)
        self.assertEqual([s.get_name() for s in switches],
                         ['Save on Exit', 'Delay First Snapshot', 'Keep Only the Newest',
                          'Notify When a Series Ends', 'Describe Snapshots', 'Take Without Pausing',
                          'Continue Numbering', 'Try Again When the Machine Is Busy'])
        self.assertEqual([e.get_name() for e in find_all(app.dialog('Settings'), Atspi.Role.ENTRY)],
                         ['Snapshot Timeout (seconds)', 'Snapshots to Keep'])

    def test_tab_moves_through_the_form_in_order(self):
        self.standin.create_vms('A')
        app = self.start_app(self.settings(vm_name='A'))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        app.focus(app.button('Help'))
        order = ['Help', 'Minimize', 'Maximize', 'Close', 'Settings', 'Virtual Box Path', 'Browse...',
                 'Virtual Machine Name', 'Snapshots Prefix', 'Number of Snapshots', 'Snapshot Interval (seconds)',
                 'Take Snapshots']
        seen = []
        for expected in order:
            focused = wait_until(lambda: app.focused() if app.focused() and app.focused().get_name() == expected else None,
                                 timeout=5, what=f'{expected} focused (so far {seen})')
            seen.append(focused.get_name())
            app.key('Tab')
        self.assertEqual(seen, order)

    def test_a_whole_series_by_keyboard_alone(self):
        """Keys only, from the first focus to the form back after the result; after each dialogue
        window the keyboard is back in the main window without the test giving it there."""
        self.start_window_manager()
        self.standin.create_vms('A')
        app = self.start_app(self.settings(vm_name='A', num_snaps=2, snaps_interval=2))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        app.wait_focused('Virtual Machine Name', what='the machine list focused at start')
        app.key('Tab', 'Tab', 'Tab', 'Tab')
        app.wait_focused('Take Snapshots')
        # Past the last control the focus comes round to the first, and back.
        keys_as_they_are('Tab')
        app.wait_focused('Help')
        keys_as_they_are('shift+Tab')
        app.wait_focused('Take Snapshots')
        keys_as_they_are('space')
        wait_until(lambda: len(self.standin.takes()) == 1 and self.standin.takes()[0].end_ms is not None
                   and not documents_titled('Taking Snapshot'), timeout=30, what='the first snapshot taken')
        app.wait_focused('Cancel', what='Cancel focused after the snapshot window')
        keys_as_they_are('Tab')
        app.wait_focused('Help', what='the progress view coming round')
        keys_as_they_are('shift+Tab')
        app.wait_focused('Cancel')
        app.dialog('Snapshots Sequence Completed', timeout=60)
        app.wait_focused('OK', what='OK focused in the result dialogue')
        keys_as_they_are('Return')
        wait_until(lambda: not app.is_shown(Atspi.Role.DIALOG, 'Snapshots Sequence Completed'), what='the dialogue closed')
        app.wait_focused('Take Snapshots', what='the form back with the keyboard on it')
        self.assertEqual(len(self.standin.takes()), 2)

    def test_the_folder_field_has_the_first_focus_while_it_is_wrong(self):
        app = self.start_app(self.settings(vbox_path='/nowhere'))
        app.wait_focused('Virtual Box Path')
