"""What a user sees when tarnwick.exe starts: the form filled from the settings file and from
VBoxManage.exe, and each window named by its document."""
from windows_e2e import WindowsTestCase, flagged_fields, wait_until


class StartTest(WindowsTestCase):

    def shown_fields(self, main):
        return {name: main.find(role, name).text() for role, name in (
            ('textbox', 'Virtual Box Path'), ('textbox', 'Snapshots Prefix'),
            ('spinbutton', 'Number of Snapshots'), ('spinbutton', 'Snapshot Interval (seconds)'))}

    def test_the_saved_settings_and_the_machines_fill_the_form_and_documents_title_windows(self):
        self.standin.create_vms('Build Box', 'Test Box')
        app = self.start_app(self.settings(vm_name='Test Box', num_snaps=7, snaps_interval=45,
                                           snaps_prefix='Nightly_'))
        main = app.main
        app.wait_valid_form()
        self.assertEqual(self.shown_fields(main), {
            'Virtual Box Path': self.standin.windows_folder, 'Snapshots Prefix': 'Nightly_',
            'Number of Snapshots': '7', 'Snapshot Interval (seconds)': '45'})
        self.assertFalse(main.find('textbox', 'Virtual Box Path').invalid)
        self.assertEqual(main.machines(), (['Build Box', 'Test Box'], 'Test Box'))
        # VBoxManage.exe ran once, to list the machines.
        self.assertEqual([run.args for run in self.standin.log() if run.args[0] != 'createvm'], [['list', 'vms']])
        # The keyboard starts on the machine list.
        main.wait_focused('Virtual Machine Name')

        # Each window bears its document's title (Wine's X window shows the Win32 window's).
        wait_until(lambda: app.window_title(app.main_window()) == main.evaluate('document.title') == 'Tarnwick',
                   what=lambda: f'the main window titled by its document (now {app.window_title(app.main_window())!r})')
        # A window whose document names it otherwise than the window's first title.
        main.click(main.button('Help'))
        main.click(main.dialog('Information').find('button', 'Open Help'))
        guide = app.page('Tarnwick Help')
        self.assertEqual(guide.evaluate('document.title'), 'Tarnwick Help')
        self.display.window_titled('Tarnwick Help')

    def test_without_a_settings_file_the_folder_virtualboxs_installer_recorded_is_used(self):
        self.standin.create_vms('Build Box')
        # The installer records its folder with a trailing backslash; the form shows it without.
        app = self.start_app(extra_env={'VBOX_MSI_INSTALL_PATH': self.standin.windows_folder + '\\'})
        main = app.main
        wait_until(lambda: main.machines() == (['Build Box'], 'Build Box'),
                   what=lambda: f'the machine listed; {flagged_fields(main)}')
        self.assertEqual(self.shown_fields(main), {
            'Virtual Box Path': self.standin.windows_folder, 'Snapshots Prefix': 'Snapshot_',
            'Number of Snapshots': '10', 'Snapshot Interval (seconds)': '300'})
        app.wait_valid_form()
        self.assertFalse(self.settings_path().exists(), 'starting writes no settings file')
