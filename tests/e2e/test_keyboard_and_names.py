"""What a keyboard and screen reader user meets: names, roles and the tab order."""
from tarnwick_e2e import Atspi, TarnwickTestCase, find_all, is_enabled, press, wait_until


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
                         ['Save on Exit', 'Delay First Snapshot', 'Keep Only the Newest'])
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
