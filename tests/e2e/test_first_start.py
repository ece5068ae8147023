"""What a user sees when Tarnwick starts."""
from pathlib import Path

from tarnwick_e2e import TarnwickTestCase, is_checked, is_enabled, is_invalid, press, settings_path, \
    text_of, wait_until


class FirstStartTest(TarnwickTestCase):

    def test_without_a_settings_file_the_form_shows_the_defaults(self):
        if Path('/usr/bin/VBoxManage').exists():
            self.skipTest('VirtualBox is installed here: /usr/bin is a valid folder')
        app = self.start_app()
        path = app.entry('Virtual Box Path')
        wait_until(lambda: is_invalid(path), what='the default folder checked')
        shown = {name: text_of(app.entry(name)) for name in
                 ('Virtual Box Path', 'Snapshots Prefix', 'Number of Snapshots', 'Snapshot Interval (seconds)')}
        self.assertEqual(shown, {'Virtual Box Path': '/usr/bin', 'Snapshots Prefix': 'Snapshot_',
                                 'Number of Snapshots': '10', 'Snapshot Interval (seconds)': '300'})
        self.assertEqual(app.machines(), (['No machines found'], 'No machines found'))
        self.assertFalse(is_enabled(app.machine_list()))
        self.assertFalse(is_enabled(app.button('Take Snapshots')))

        press(app.button('Settings'))
        app.dialog('Settings')
        self.assertFalse(is_checked(app.switch('Save on Exit')))
        self.assertFalse(is_checked(app.switch('Delay First Snapshot')))
        self.assertEqual(text_of(app.entry('Snapshot Timeout (seconds)')), '60')
        self.assertFalse(is_checked(app.switch('Keep Only the Newest')))
        self.assertEqual(text_of(app.entry('Snapshots to Keep')), '10')
        self.assertFalse(settings_path().exists(), 'starting writes no settings file')

    def test_the_machine_list_says_no_machines_found_until_the_list_arrives(self):
        self.standin.create_vms('Build Box')
        self.standin.set('list.duration_ms', 10000)
        app = self.start_app(self.settings())
        self.assertEqual(app.machines(), (['No machines found'], 'No machines found'))
        self.assertFalse(is_enabled(app.button('Take Snapshots')))
        [listing] = self.standin.runs_of('list', 'vms')
        self.assertIsNone(listing.end_ms, 'seen while VBoxManage was still listing')
        wait_until(lambda: app.machines() == (['Build Box'], 'Build Box'), what='the machine listed')
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='Take Snapshots enabled')
        self.assertTrue(is_enabled(app.machine_list()))
        self.assertFalse(is_invalid(app.machine_list()))
