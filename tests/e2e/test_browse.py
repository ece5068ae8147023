"""Browse...: the folder chooser fills the VirtualBox folder, or leaves it as it was."""
from tarnwick_e2e import TarnwickTestCase, is_invalid, press, text_of, wait_until, \
    xdotool

CAPTION = 'Select the location of VBoxManage'


class BrowseTest(TarnwickTestCase):

    def start_on_empty_folder(self):
        self.start_window_manager()
        self.standin.create_vms('A', 'B')
        self.empty = self.folder.path / 'no-virtualbox-here'
        self.empty.mkdir()
        app = self.start_app(self.settings(vbox_path=str(self.empty)))
        wait_until(lambda: is_invalid(app.entry('Virtual Box Path')), what='the folder flagged')
        return app

    def test_a_folder_chosen_in_the_browser_fills_the_field_and_lists_its_machines(self):
        app = self.start_on_empty_folder()
        press(app.button('Browse...'))
        chooser = app.window_titled(CAPTION)
        app.key('ctrl+l', window=chooser)
        xdotool('type', '--delay', '15', '--clearmodifiers', self.vbox_path + '/')
        app.key('Return', window=chooser)
        wait_until(lambda: text_of(app.entry('Virtual Box Path')) == self.vbox_path, what='the chosen folder shown')
        wait_until(lambda: app.machines() == (['A', 'B'], 'A'), what='its machines listed')
        self.assertFalse(is_invalid(app.entry('Virtual Box Path')))
        self.assertEqual(len(self.standin.runs_of('list', 'vms')), 1)

    def test_cancelling_the_browser_keeps_the_field_as_it_was(self):
        app = self.start_on_empty_folder()
        press(app.button('Browse...'))
        chooser = app.window_titled(CAPTION)
        app.key('Escape', window=chooser)
        wait_until(lambda: CAPTION not in [xdotool('getwindowname', w) for w in app.window_ids()],
                   what='the browser closed')
        self.assertEqual(text_of(app.entry('Virtual Box Path')), str(self.empty))
        wait_until(lambda: is_invalid(app.entry('Virtual Box Path')), what='the folder still flagged')
        self.assertEqual(self.standin.runs_of('list', 'vms'), [])
