"""The VirtualBox folder: checked for VBoxManage, and read for its machines only when it has it."""
from tarnwick_e2e import Atspi, TarnwickTestCase, is_enabled, is_invalid, paragraph_texts, wait_until

MISSING = 'The specified path does not contain the "VBoxManage" application.'
UNREACHABLE = '"VBoxManage" path is incorrect so no attached virtual machines could be found.'


class FolderCheckTest(TarnwickTestCase):

    def test_a_folder_without_vboxmanage_flags_both_fields_and_lists_nothing(self):
        self.standin.create_vms('A', 'B')
        empty = self.folder.path / 'no-virtualbox-here'
        empty.mkdir()
        app = self.start_app(self.settings(vbox_path=str(empty)))
        # The machine list is renewed whenever its options change: look it up afresh each time.
        path, take = app.entry('Virtual Box Path'), app.button('Take Snapshots')
        advice = f'No VBoxManage in {empty}: install VirtualBox or choose its folder with Browse...'
        wait_until(lambda: (path.get_description(), app.machine_list().get_description()) == (advice, UNREACHABLE)
                   and is_invalid(path) and is_invalid(app.machine_list()), what='both fields flagged')
        self.assertEqual(app.machines(), (['No machines found'], 'No machines found'))
        self.assertFalse(is_enabled(app.machine_list()))
        self.assertFalse(is_enabled(take))

        # The reasons are written under the fields ...
        texts = paragraph_texts(app.root)
        self.assertIn(advice, texts)
        self.assertIn(UNREACHABLE, texts)
        # ... and the warning triangle shows the reason while the pointer rests on it.
        app.hover_warning_of(path)
        tooltip = app.find(Atspi.Role.TOOL_TIP)
        self.assertEqual(tooltip.get_name() or Atspi.Text.get_text(tooltip, 0, -1), MISSING)

        # The right folder clears both flags and lists the machines ...
        app.type_into(path, self.vbox_path)
        wait_until(lambda: app.machines() == (['A', 'B'], 'A'), what='the machines listed')
        wait_until(lambda: is_enabled(take), what='Take Snapshots enabled')
        self.assertFalse(is_invalid(path))
        self.assertFalse(is_invalid(app.machine_list()))
        self.assertEqual(path.get_description(), '', 'a valid field carries no warning')

        # ... and a wrong one resets the list, without asking VirtualBox.
        app.type_into(path, str(empty))
        wait_until(lambda: is_invalid(path), what='the folder flagged again')
        self.assertEqual(app.machines(), (['No machines found'], 'No machines found'))
        self.assertFalse(is_enabled(app.machine_list()))
        self.assertFalse(is_enabled(take))
        self.assertEqual(len(self.standin.runs_of('list', 'vms')), 1, 'only the folder with VBoxManage was read')
