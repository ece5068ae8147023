"""Closing the main window saves the settings when Save on Exit is on, however it is closed.

These cases rely on the native side saving on every close of the main window; the document only
marks its close button with the window role."""
from tarnwick_e2e import TarnwickTestCase, is_checked, is_enabled, press, settings_path, wait_until


class CloseSavesTest(TarnwickTestCase):

    def setUp(self):
        super().setUp()
        self.standin.create_vms('A')
        self.start_window_manager()

    def start_changed(self, save_on_exit):
        """The app with the form changed from the file: the count 42 instead of 10."""
        app = self.start_app(self.settings(is_save_on_exit=save_on_exit, vm_name='A'))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        app.type_into(app.entry('Number of Snapshots'), '42')
        return app

    def test_closing_saves_with_save_on_exit_on_by_window_manager_and_by_close_button(self):
        for how in ('window manager', 'close button'):
            with self.subTest(closed_by=how):
                app = self.start_changed(save_on_exit=True)
                if how == 'window manager':
                    app.close_by_window_manager()
                else:
                    press(app.button('Close'))
                self.assertEqual(app.wait_for_exit(), 0)
                self.assertEqual(settings_path().read_bytes(),
                                 self.settings(is_save_on_exit=True, vm_name='A', num_snaps=42).file_bytes())

    def test_closing_with_save_on_exit_off_leaves_the_file_byte_identical(self):
        app = self.start_changed(save_on_exit=False)
        before = settings_path().read_bytes()
        app.close_by_window_manager()
        self.assertEqual(app.wait_for_exit(), 0)
        self.assertEqual(settings_path().read_bytes(), before)

    def test_after_save_current_configuration_closing_writes_nothing(self):
        app = self.start_changed(save_on_exit=True)
        press(app.button('Settings'))
        press(app.button('Save Current Configuration'))
        app.dialog('Configuration Saved')
        saved = settings_path().read_bytes()
        app.key('Escape')
        wait_until(lambda: not is_checked(app.switch('Save on Exit')), what='Save on Exit off')
        app.close_by_window_manager()
        self.assertEqual(app.wait_for_exit(), 0)
        self.assertEqual(settings_path().read_bytes(), saved)
