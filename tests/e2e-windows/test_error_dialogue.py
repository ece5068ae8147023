"""A failed take: the error dialogue window with VirtualBox's reason, Error.log, and the report
handed to the system's mail handler (recorded by the prefix's launch recorder, never opened)."""
import urllib.parse

from windows_e2e import SUPPORT_ADDRESS, WindowsTestCase, failed_run_text, shown_details, wait_until

VM = 'Build Box'
TAKE_FAILED = 'Child process did not exit correctly while taking a snapshot.'
LIST_FAILED = 'Child process did not exit correctly while getting virtual machine names.'
# What VirtualBox says after its progress when a take fails, with characters that markup would eat.
REASON = 'VBoxManage: error: Could not save the state of <Build Box> & its disks\n'


def encoded(text):
    """As the page's encodeURIComponent writes it."""
    return urllib.parse.quote(text, safe="-_.!~*'()")


class ErrorDialogueTest(WindowsTestCase):

    def failed_list_error(self):
        """The app started on a folder whose VBoxManage.exe fails to list: its error window."""
        self.standin.create_vms(VM)
        self.standin.set('list.exit_code', 1)
        self.app = self.start_app(self.settings(vm_name=VM))
        error = self.app.page('Application Error', timeout=30)
        wait_until(lambda: (shown_details(error) or '').startswith(failed_run_text(LIST_FAILED, 1)),
                   what='the error shown')
        return error

    def test_a_failed_take_shows_virtualboxs_reason_logs_it_and_stops_the_series(self):
        app = self.start_ready(VM, num_snaps=3, snaps_interval=1)
        self.standin.set('take.exit_code', 1)
        self.standin.set('take.extra_output', REASON)
        main = app.main
        main.click(main.button('Take Snapshots'))
        error = app.page('Application Error', timeout=30)
        wait_until(lambda: 'Error ID : 56' in error.paragraphs()
                   and (shown_details(error) or '').startswith(failed_run_text(TAKE_FAILED, 1)),
                   what='the error shown')
        # VirtualBox's own last line, literally.
        self.assertEqual(shown_details(error).rstrip('\n').split('\n')[-1], REASON.rstrip('\n'))
        self.assertEqual(error.find('heading', None).name, 'Application Exception')
        seen_titles = set(self.display.windows().values())
        self.assertFalse(main.is_shown('dialog', 'Snapshots Sequence Stopped'),
                         'the outcome comes after the error is closed')

        error.click(error.button("Don't Send Report"))
        wait_until(lambda: not error.exists(), what='the error window closed')
        [entry] = wait_until(self.error_log_entries, what='the Error.log entry')
        self.assertEqual(entry.error_id, 56)
        self.assertTrue(entry.message.startswith(failed_run_text(TAKE_FAILED, 1)), entry.message)
        self.assertEqual(entry.message.rstrip('\n').split('\n')[-1], REASON.rstrip('\n'))
        stopped = main.dialog('Snapshots Sequence Stopped')
        self.assertEqual(stopped.paragraphs(), ['Taking snapshots was stopped by the error shown.',
                                                f'0 out of 3 snapshots of "{VM}" were taken at intervals of 1 seconds.'])
        self.assertEqual(len(self.standin.takes()), 1, 'no retry')
        self.assertEqual(self.launches(), [], 'no mail without the user asking')
        self.assertIn('Application Error', seen_titles, 'the error window titled by its document')

    def test_send_report_hands_the_prepared_mail_link_to_the_system_and_closes(self):
        error = self.failed_list_error()
        error.click(error.button('Send Report'))
        wait_until(lambda: not error.exists(), what='the error window closed')
        [link] = wait_until(self.launches, what='the mail link handed to the system')
        [entry] = wait_until(self.error_log_entries, what='the Error.log entry')
        self.assertTrue(entry.message.startswith(failed_run_text(LIST_FAILED, 1)), entry.message)
        # The whole reported text, as Error.log holds it, its lines ending in CR LF as a mail's do.
        self.assertEqual(link, f'mailto:{SUPPORT_ADDRESS}?subject=Tarnwick%20Error%20Report&body='
                               'Application%20%3A%20Tarnwick%0D%0AApplication%20Version%20%3A%202.0.0.0'
                               '%0D%0AError%20ID%20%3A%2056%0D%0ADetails%20%3A%20'
                               + encoded(entry.message.replace('\n', '\r\n')) + '%0D%0A%0D%0A')

    def test_the_contact_support_link_keeps_the_dialogue_and_escape_closes_it_without_mail(self):
        error = self.failed_list_error()
        # The first focus is the choice that sends nothing.
        error.wait_focused("Don't Send Report")
        error.click(error.find('link', 'contact support'))
        [link] = wait_until(self.launches, what='the mail link handed to the system')
        self.assertTrue(link.startswith(f'mailto:{SUPPORT_ADDRESS}?subject=Tarnwick%20Error%20Report&body='), link)
        self.assertTrue(error.exists(), 'the dialogue stays open')
        error.key('Escape')
        wait_until(lambda: not error.exists(), what='the error window closed')
        self.assertEqual(len(self.launches()), 1)
        self.assertEqual([e.error_id for e in wait_until(self.error_log_entries, what='the Error.log entry')], [56])
