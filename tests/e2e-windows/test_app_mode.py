"""Windows' app mode (Settings > Personalisation > Colours: light or dark) chooses the look of
every window: the main window's and a dialogue window's documents follow it."""
from windows_e2e import WindowsTestCase, wait_until

# The documents' text colour in each look (ui/main.css, --text).
TEXT_COLOUR = {'light': '#1b252d', 'dark': '#e8eef2'}


def look_of(page):
    dark = page.evaluate("matchMedia('(prefers-color-scheme: dark)').matches")
    text = page.evaluate("getComputedStyle(document.documentElement).getPropertyValue('--text').trim()")
    return 'dark' if dark else 'light', text


class AppModeTest(WindowsTestCase):

    def test_the_main_and_dialogue_windows_follow_the_app_mode_of_each_start(self):
        self.standin.create_vms('A')
        for look in ('dark', 'light'):
            with self.subTest(look=look):
                self.prefix.set_dark_mode(look == 'dark')
                app = self.start_app(self.settings(vm_name='A'))
                try:
                    main = app.main
                    self.assertEqual(look_of(main), (look, TEXT_COLOUR[look]))
                    main.click(main.button('Help'))
                    main.click(main.dialog('Information').find('button', 'Open Help'))
                    guide = app.page('Tarnwick Help')
                    wait_until(guide.is_ready, what='the guide loaded')
                    self.assertEqual(look_of(guide), (look, TEXT_COLOUR[look]))
                finally:
                    app.kill()  # the next look starts a program of its own
