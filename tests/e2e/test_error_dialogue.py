"""The error dialogue: the reported text shown literally, and the report handed to the mail program."""
import os
import urllib.parse
from pathlib import Path

from tarnwick_e2e import Atspi, TarnwickTestCase, document, documents_titled, error_log_entries, \
    failed_run_text, find, find_all, is_enabled, paragraph_texts, press, shown_details, text_of, wait_until, xdotool

VM = 'Build Box'
LIST_FAILED = 'Child process did not exit correctly while getting virtual machine names.'
# The address this build mails reports to (the CMake cache variable TARNWICK_SUPPORT_ADDRESS).
SUPPORT_ADDRESS = os.environ['TARNWICK_SUPPORT_ADDRESS']


def encoded(text):
    """As the page's encodeURIComponent writes it."""
    return urllib.parse.quote(text, safe="-_.!~*'()")


class ErrorDialogueTest(TarnwickTestCase):

    def install_mail_recorder(self):
        """A default mail handler that writes the link it is given to a file (and its environment
        to another, first)."""
        record = self.folder.path / 'mail-link'
        script = self.folder.path / 'record-mail-link'
        script.write_text(f'#!/bin/sh\nenv > "{record}.env"\nprintf "%s" "$1" > "{record}"\n')
        script.chmod(0o755)
        applications = Path(os.environ['XDG_DATA_HOME']) / 'applications'
        applications.mkdir(parents=True, exist_ok=True)
        (applications / 'tarnwick-test-mail.desktop').write_text(
            '[Desktop Entry]\nType=Application\nName=Mail recorder\n'
            f'Exec={script} %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n')
        config = Path(os.environ['XDG_CONFIG_HOME'])
        config.mkdir(parents=True, exist_ok=True)
        (config / 'mimeapps.list').write_text(
            '[Default Applications]\nx-scheme-handler/mailto=tarnwick-test-mail.desktop\n')
        return record

    def failed_list_error(self):
        """The app started on a folder whose VBoxManage fails to list: the error dialogue open."""
        self.standin.create_vms(VM)
        self.standin.set('list.exit_code', 1)
        self.app = self.start_app(self.settings(vm_name=VM))
        error = document('Application Error')
        wait_until(lambda: (shown_details(error) or '').startswith(failed_run_text(LIST_FAILED, 1)),
                   what='the error shown')
        return error

    def test_a_message_with_markup_and_a_line_break_shows_literally_on_two_lines(self):
        self.standin.create_vms(VM)
        self.standin.set('take.no_progress', 1)
        self.standin.set('take.extra_output', 'a < b\nc')
        app = self.start_app(self.settings(vm_name=VM, num_snaps=1, snaps_interval=1))
        wait_until(lambda: is_enabled(app.button('Take Snapshots')), what='a valid form')
        press(app.button('Take Snapshots'))
        error = document('Application Error', timeout=30)
        details = wait_until(lambda: [t for t in paragraph_texts(error) if t.startswith('Details : ')],
                             what='the details shown')[0]
        self.assertTrue(details.startswith('Details : Take snapshot command did not output the expected result.'
                                           '\n\nVBoxManage output :\nSnapshot taken. UUID: '), details)
        self.assertTrue(details.endswith('\na < b\nc'), details)
        self.assertNotIn('&lt;', details)
        self.assertEqual(find_all(error, Atspi.Role.HEADING)[0].get_name(), 'Application Exception')
        self.assertIn('An application exception has occurred.', paragraph_texts(error))
        press(find(error, Atspi.Role.PUSH_BUTTON, "Don't Send Report"))
        app.dialog('Snapshots Sequence Stopped')
        [entry] = error_log_entries()
        self.assertEqual(entry.error_id, 56)
        self.assertTrue(entry.message.endswith('\na < b\nc'))

    def test_send_report_hands_the_prepared_mail_link_to_the_default_handler_and_closes(self):
        record = self.install_mail_recorder()
        error = self.failed_list_error()
        press(find(error, Atspi.Role.PUSH_BUTTON, 'Send Report'))
        wait_until(lambda: not documents_titled('Application Error'), what='the dialogue closed')
        link = wait_until(lambda: record.exists() and record.read_text(), what='the mail program started')
        # The whole reported text, VBoxManage's output included, as Error.log holds it (a mail's
        # lines end in CR LF).
        [entry] = wait_until(error_log_entries, what='the Error.log entry')
        self.assertTrue(entry.message.startswith(failed_run_text(LIST_FAILED, 1)), entry.message)
        self.assertEqual(link, 'mailto:' + SUPPORT_ADDRESS + '?subject=Tarnwick%20Error%20Report&body='
                               'Application%20%3A%20Tarnwick%0D%0AApplication%20Version%20%3A%202.0.0.0'
                               '%0D%0AError%20ID%20%3A%2056%0D%0ADetails%20%3A%20' +
                               encoded(entry.message.replace('\n', '\r\n')) +
                               '%0D%0A%0D%0A')

    def test_the_contact_support_link_opens_the_mail_but_leaves_the_dialogue_open(self):
        record = self.install_mail_recorder()
        error = self.failed_list_error()
        press(find(error, Atspi.Role.LINK, 'contact support'))
        link = wait_until(lambda: record.exists() and record.read_text(), what='the mail program started')
        self.assertTrue(link.startswith('mailto:' + SUPPORT_ADDRESS + '?subject=Tarnwick%20Error%20Report&body='))
        self.assertTrue(documents_titled('Application Error'))
        # What the window set for its own drawing stays out of the mail program's environment.
        inherited = {line.split('=', 1)[0] for line in Path(f'{record}.env').read_text().splitlines()}
        for own in ('GSK_RENDERER', 'GDK_DEBUG', 'WEBKIT_DISABLE_DMABUF_RENDERER', 'WEBKIT_WEB_RENDER_DEVICE_FILE'):
            if own not in os.environ:
                self.assertNotIn(own, inherited)

    def test_dont_send_report_closes_without_mail(self):
        record = self.install_mail_recorder()
        error = self.failed_list_error()
        press(find(error, Atspi.Role.PUSH_BUTTON, "Don't Send Report"))
        wait_until(lambda: not documents_titled('Application Error'), what='the dialogue closed')
        self.assertEqual([e.error_id for e in wait_until(error_log_entries)], [56])
        self.assertFalse(record.exists())

    def test_the_first_focus_and_escape_send_nothing(self):
        record = self.install_mail_recorder()
        error = self.failed_list_error()
        self.app.wait_focused("Don't Send Report", root=error)
        self.app.key('Escape', window=self.app.window_titled('Application Error'))
        wait_until(lambda: not documents_titled('Application Error'), what='the dialogue closed')
        self.assertFalse(record.exists())

    def test_send_report_without_a_mail_program_says_so_and_copies_the_report(self):
        error = self.failed_list_error()
        press(find(error, Atspi.Role.PUSH_BUTTON, 'Send Report'))
        copy = find(error, Atspi.Role.PUSH_BUTTON, 'Copy Report')
        self.assertIn('No mail program is set up to send the report. Copy it to the clipboard instead?',
                      paragraph_texts(error))
        press(copy)
        wait_until(lambda: f'The report has been copied to the clipboard: paste it into a mail to {SUPPORT_ADDRESS}.'
                   in paragraph_texts(error), what='the copy confirmed')
        press(find(error, Atspi.Role.PUSH_BUTTON, "Don't Send Report"))
        wait_until(lambda: not documents_titled('Application Error'), what='the dialogue closed')
        # Pasted into a field of the window (a one-line field drops the line breaks).
        field = self.app.entry('Snapshots Prefix')
        self.app.focus(field)
        xdotool('key', '--clearmodifiers', 'ctrl+a')
        xdotool('key', '--clearmodifiers', 'ctrl+v')
        pasted = wait_until(lambda: text_of(field) if text_of(field).startswith('To: ') else None,
                            what='the report pasted')
        self.assertTrue(pasted.startswith(f'To: {SUPPORT_ADDRESS} Subject: Tarnwick Error Report'), pasted)
        self.assertIn('Error ID : 56', pasted)
