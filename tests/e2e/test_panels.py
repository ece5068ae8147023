"""The Settings and Information panels: opened from their buttons, closed every way a user would."""
from tarnwick_e2e import Atspi, TarnwickTestCase, find, press, wait_until, xdotool


class PanelsTest(TarnwickTestCase):

    def test_each_panel_closes_by_escape_its_close_mark_and_a_click_on_the_veil(self):
        app = self.start_app(self.settings())
        main_window = app.main_window()
        for opener, panel_name in (('Settings', 'Settings'), ('Help', 'Information')):
            for closed_by in ('Escape', 'close mark', 'veil'):
                with self.subTest(panel=panel_name, closed_by=closed_by):
                    press(app.button(opener))
                    panel = app.dialog(panel_name)
                    if closed_by == 'Escape':
                        app.key('Escape')
                    elif closed_by == 'close mark':
                        app.click(find(panel, Atspi.Role.PUSH_BUTTON, 'Close'))
                    else:  # the veil's lower left corner, outside the panel
                        xdotool('mousemove', '--window', main_window, 8, 460)
                        xdotool('click', '1')
                    wait_until(lambda: not app.is_shown(Atspi.Role.DIALOG, panel_name), what=f'{panel_name} closed')
                    focused = app.focused()
                    self.assertEqual(focused.get_name() if focused else None, opener,
                                     'the focus goes back to the button that opened the panel')

    def test_the_help_button_replaces_an_open_settings_panel(self):
        app = self.start_app(self.settings())
        help_button = app.button('Help')
        x, y = app.centre_in_window(help_button)
        press(app.button('Settings'))
        app.dialog('Settings')
        # The bar stays usable for the pointer; screen readers stay inside the open panel.
        xdotool('mousemove', '--window', app.main_window(), x, y)
        xdotool('click', '1')
        app.dialog('Information')
        self.assertFalse(app.is_shown(Atspi.Role.DIALOG, 'Settings'))

    def test_the_settings_panel_fits_the_window_and_scrolls_to_its_last_control(self):
        app = self.start_app(self.settings())
        press(app.button('Settings'))
        panel = app.dialog('Settings')
        save = app.button('Save Current Configuration')

        def box(element):
            extents = Atspi.Component.get_extents(element, Atspi.CoordType.WINDOW)
            return extents.y, extents.y + extents.height

        panel_top, panel_bottom = box(panel)
        page_top, page_bottom = box(app.root)
        self.assertTrue(page_top <= panel_top < panel_bottom <= page_bottom, 'the panel inside the window')
        self.assertGreater(box(save)[1], panel_bottom, 'more settings than the panel shows at once')
        app.focus(save)

        def inside():
            top, bottom = box(save)
            return top >= panel_top and bottom <= panel_bottom
        wait_until(inside, what='Save Current Configuration scrolled into the panel')
