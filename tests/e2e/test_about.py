"""The Information panel and the user guide."""
from tarnwick_e2e import Atspi, TarnwickTestCase, document, documents_titled, find, find_all, paragraph_texts, \
    press, text_of, wait_until


class AboutTest(TarnwickTestCase):

    def test_the_information_panel_shows_the_version_release_and_rights_lines(self):
        app = self.start_app(self.settings())
        press(app.button('Help'))
        panel = app.dialog('Information')
        filled = {'inf_full_version': 'Version 2.0.0.0', 'inf_release_date': 'Released on 16/12/2026',
                  'inf_copyright': 'Copyright \u00a9 2018 Brackenholt'}
        for element_id, line in filled.items():
            wait_until(lambda: text_of(find(panel, element_id=element_id)) == line, what=f'{line!r} shown')
        texts = paragraph_texts(panel)
        for line in ('Tarnwick', 'Periodically take snapshots of a VirtualBox virtual machine', 'All rights reserved.',
                     'UI powered by WebKitGTK and GTK', *filled.values()):
            self.assertIn(line, texts)
        self.assertLess(texts.index('Version 2.0.0.0'), texts.index('Released on 16/12/2026'))
        self.assertLess(texts.index('Released on 16/12/2026'), texts.index('All rights reserved.'))
        headings = [h.get_name() for h in find_all(panel, Atspi.Role.HEADING)]
        for heading in ('Information', 'Licence Information', 'Tarnwick (MIT licence)',
                        'WebKitGTK and GTK (GNU LGPL 2.1 or later)',
                        'RapidXML (Boost Software License 1.0 or MIT licence)'):
            self.assertIn(heading, headings)
        # The other platform's engine and its licence are not read out here.
        self.assertNotIn('UI powered by Microsoft Edge WebView2', texts)
        self.assertFalse([h for h in headings if 'WebView2' in h], headings)

    def test_open_help_shows_the_user_guide_in_a_window_of_its_own(self):
        self.start_window_manager()
        app = self.start_app(self.settings())
        press(app.button('Help'))
        press(app.button('Open Help'))
        guide = document('Tarnwick Help')
        headings = [h.get_name() for h in find_all(guide, Atspi.Role.HEADING)]
        for heading in ('Tarnwick user guide', 'Settings', 'Where Tarnwick keeps its files',
                        "VirtualBox's limit of 250 nested snapshots", 'Troubleshooting',
                        'No machines are listed', 'VBoxManage is not found', 'A snapshot fails'):
            self.assertIn(heading, headings)
        self.assertTrue(any('Error.log' in text for text in paragraph_texts(guide) + [
            Atspi.Text.get_text(item, 0, -1) for item in find_all(guide, Atspi.Role.LIST_ITEM)]))
        app.key('Escape', window=app.window_titled('Tarnwick Help'))
        wait_until(lambda: not documents_titled('Tarnwick Help'), what='the guide closed')
        self.assertTrue(app.is_shown(Atspi.Role.DIALOG, 'Information'), 'the panel below stays open')
        press(find(app.root, Atspi.Role.PUSH_BUTTON, 'Open Help'))
        guide = document('Tarnwick Help')
        press(find(guide, Atspi.Role.PUSH_BUTTON, 'Close'))
        wait_until(lambda: not documents_titled('Tarnwick Help'), what='the guide closed by its button')
