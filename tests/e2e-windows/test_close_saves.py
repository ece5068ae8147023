"""Closing the main window saves the form when Save on Exit is on, however it is closed, and
leaves the settings file alone when it is off."""
from windows_e2e import WindowsTestCase

VM = 'Build Box'


class CloseSavesTest(WindowsTestCase):

    def start_changed(self, save_on_exit):
        """The app with the form changed from the file: the count 42 instead of 10."""
        app = self.start_app(self.settings(is_save_on_exit=save_on_exit, vm_name=VM))
        main = app.main
        app.wait_valid_form()
        main.type_into(main.find('spinbutton', 'Number of Snapshots'), '42')
        return app

    def test_with_save_on_exit_every_way_of_closing_writes_the_form(self):
        self.standin.create_vms(VM)
        closes = (('window manager', lambda app: app.close_by_window_manager()),
                  ('Alt+F4', lambda app: app.close_by_alt_f4()),
                  ('close button', lambda app: app.main.click(app.main.button('Close'))))
        for how, close in closes:
            with self.subTest(closed_by=how):
                app = self.start_changed(save_on_exit=True)
                try:
                    close(app)
                    self.assertEqual(app.wait_for_exit(), 0)
                    self.assertEqual(self.settings_path().read_bytes(),
                                     self.settings(is_save_on_exit=True, vm_name=VM, num_snaps=42).file_bytes())
                finally:
                    app.kill()  # the next way starts a program of its own

    def test_without_save_on_exit_closing_leaves_the_file_byte_identical(self):
        self.standin.create_vms(VM)
        app = self.start_changed(save_on_exit=False)
        before = self.settings_path().read_bytes()
        app.close_by_window_manager()
        self.assertEqual(app.wait_for_exit(), 0)
        self.assertEqual(self.settings_path().read_bytes(), before)
