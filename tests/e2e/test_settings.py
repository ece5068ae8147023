"""Save Current Configuration: the settings file written from the form."""
from tarnwick_e2e import Atspi, Settings, TarnwickTestCase, is_checked, is_enabled, paragraph_texts, press, \
    settings_path, wait_until


class SaveConfigurationTest(TarnwickTestCase):

    def test_saving_writes_every_value_of_the_form_and_switches_save_on_exit_off(self):
        self.standin.create_vms('A', 'B', 'C')
        app = self.start_app(self.settings(is_save_on_exit=True, vm_name='A'))
        wait_until(lambda: app.machines() == (['A', 'B', 'C'], 'A'), what='the machines listed')

        app.type_into(app.entry('Snapshots Prefix'), 'Nightly_')
        app.type_into(app.entry('Number of Snapshots'), '7')
        app.type_into(app.entry('Snapshot Interval (seconds)'), '90')
        app.focus(app.machine_list)
        app.key('Down', 'Down')
        wait_until(lambda: app.machines()[1] == 'C', what='C chosen')
        press(app.button('Settings'))
        press(app.switch('Delay First Snapshot'))
        wait_until(lambda: is_checked(app.switch('Delay First Snapshot')), what='the delay switched on')
        app.type_into(app.entry('Snapshot Timeout (seconds)'), '120')
        press(app.switch('Keep Only the Newest'))
        wait_until(lambda: is_checked(app.switch('Keep Only the Newest')), what='keeping switched on')
        app.type_into(app.entry('Snapshots to Keep'), '24')
        press(app.button('Save Current Configuration'))

        saved = app.dialog('Configuration Saved')
        self.assertEqual(paragraph_texts(saved), ['The current configuration has been saved as default.',
                                                  '(The save on exit option has been disabled.)'])
        expected = Settings(is_save_on_exit=True, is_first_snap_immediate=True, num_snaps=7, snaps_interval=90,
                            snaps_timeout=120, vbox_path=self.vbox_path, vm_name='C', snaps_prefix='Nightly_',
                            is_keep_newest=True, keep_newest=24)
        self.assertEqual(settings_path().read_bytes(), expected.file_bytes())

        # OK (here: Escape) closes the message; the Settings panel stays, its switch now off.
        app.key('Escape')
        wait_until(lambda: not app.is_shown(Atspi.Role.DIALOG, 'Configuration Saved'), what='the message closed')
        self.assertTrue(app.is_shown(Atspi.Role.DIALOG, 'Settings'))
        self.assertFalse(is_checked(app.switch('Save on Exit')))
        self.assertTrue(is_checked(app.switch('Delay First Snapshot')))

    def test_saving_without_a_settings_file_creates_it(self):
        self.standin.create_vms('Only')
        app = self.start_app(self.settings(vm_name='Only'))
        settings_path().unlink()
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        press(app.button('Settings'))
        press(app.button('Save Current Configuration'))
        app.dialog('Configuration Saved')
        self.assertEqual(settings_path().read_bytes(),
                         Settings(vbox_path=self.vbox_path, vm_name='Only').file_bytes())

    def test_the_switches_of_unattended_series_show_the_file_and_save_what_the_user_switched(self):
        self.standin.create_vms('Only')
        shown = dict(is_notify_series_end=False, is_describe_snapshots=True, is_take_live=False,
                     is_continue_numbering=True, is_retry_busy=False)
        captions = {'is_notify_series_end': 'Notify When a Series Ends',
                    'is_describe_snapshots': 'Describe Snapshots',
                    'is_take_live': 'Take Without Pausing',
                    'is_continue_numbering': 'Continue Numbering',
                    'is_retry_busy': 'Try Again When the Machine Is Busy'}
        app = self.start_app(self.settings(vm_name='Only', **shown))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        press(app.button('Settings'))
        for name, caption in captions.items():
            self.assertEqual(is_checked(app.switch(caption)), shown[name], caption)
            press(app.switch(caption))
            wait_until(lambda: is_checked(app.switch(caption)) != shown[name], what=f'{caption} switched')
        press(app.button('Save Current Configuration'))
        app.dialog('Configuration Saved')
        switched = {name: not value for name, value in shown.items()}
        self.assertEqual(settings_path().read_bytes(),
                         Settings(vbox_path=self.vbox_path, vm_name='Only', **switched).file_bytes())
