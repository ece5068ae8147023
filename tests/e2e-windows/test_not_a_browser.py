"""The window is no browser: reload and back keys, a page script asking to reload, go back or
leave, and links to other sites leave the document where it is; web links go to the system."""
from windows_e2e import WindowsTestCase, holds, wait_until

VM = 'Build Box'


class NotABrowserTest(WindowsTestCase):

    def test_reload_and_back_keys_during_a_countdown_change_nothing(self):
        app = self.start_ready(VM, num_snaps=2, snaps_interval=5)
        main = app.main
        document = main.document_id()
        main.click(main.button('Take Snapshots'))
        wait_until(lambda: len(self.standin.ended_takes()) == 1 and not app.has_page('Taking Snapshot'),
                   timeout=30, what='the countdown')
        for keys in ('F5', 'ctrl+r', 'ctrl+shift+r', 'alt+Left'):
            main.key(keys)
            holds(lambda: main.document_id() == document, 1.0, what=f'the same document after {keys}')
        completed = main.dialog('Snapshots Sequence Completed', timeout=30)
        self.assertIn(f'2 snapshots of "{VM}" were taken at intervals of 5 seconds.', completed.paragraphs())
        self.assertEqual(main.document_id(), document, 'the same document throughout')
        self.assertEqual(len(self.standin.takes()), 2)
        self.assertEqual(self.launches(), [])

    def test_page_scripts_asking_to_reload_go_back_or_leave_are_refused(self):
        app = self.start_ready(VM)
        main = app.main
        count = main.find('spinbutton', 'Number of Snapshots')
        main.type_into(count, '42')
        document = main.document_id()
        # A page script asking is exactly what a user's keys or a stray script would do.
        cases = (
            ('location.reload()', []),
            ('location.href = "https://example.org/elsewhere"', ['https://example.org/elsewhere']),
            ('window.open("https://example.org/new")', ['https://example.org/new']),
            ('history.back()', []),
        )
        for script, launched in cases:
            with self.subTest(script=script):
                before = self.launches()
                main.evaluate(f'setTimeout(() => {{ {script}; }}); true')
                if launched:
                    wait_until(lambda: self.launches() != before, what='the link handed to the system')
                holds(lambda: main.document_id() == document, 1.5, what='the same document')
                self.assertEqual(self.launches()[len(before):], launched)
                self.assertEqual(count.text(), '42', 'the form as the user left it')

    def test_a_web_link_goes_to_the_system_and_the_window_stays(self):
        app = self.start_ready(VM)
        main = app.main
        document = main.document_id()
        main.click(main.button('Help'))
        panel = main.dialog('Information')
        main.click(panel.find('link', 'developer.microsoft.com/microsoft-edge/webview2', timeout=5))
        wait_until(self.launches, what='the link handed to the system')
        self.assertEqual(self.launches(), ['https://developer.microsoft.com/microsoft-edge/webview2/'])
        holds(lambda: main.document_id() == document, 1.0, what='the same document')
        self.assertTrue(main.is_shown('dialog', 'Information'))
