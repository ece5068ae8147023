"""What both end-to-end harnesses (Linux's tarnwick_e2e.py and Windows' windows_e2e.py) read
and write the same way: bounded waits, the settings file as the app writes it, Error.log's
entries, and the VBoxManage stand-in's records. Nothing here touches a display or a bus."""

import time
from dataclasses import dataclass


class Timeout(AssertionError):
    pass


# Bounds of the waits: generous, as the machines that run the tests may be busy.
WAIT = 20.0


def wait_until(condition, timeout=WAIT, interval=0.03, what='the condition'):
    """Polls `condition` until it returns something truthy; returns that, or fails after
    `timeout` seconds. Errors raised by the condition count as "not yet". `what` may be a
    function, to describe things as they stand when the wait fails."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = condition()
            if result:
                return result
        except Exception as error:  # the app may still be building what we look at
            last_error = error
        if time.monotonic() >= deadline:
            if callable(what):
                what = what()
            raise Timeout(f'timed out after {timeout} s waiting for {what}'
                          + (f' (last error: {last_error!r})' if last_error else ''))
        time.sleep(interval)


def slow(test):
    """Marks a test method that runs for minutes: CMake labels its CTest test `slow` as well and
    gives it half an hour (write it on the line right above the `def`)."""
    return test


# ---------------------------------------------------------------------------------------------
# Files the app writes

@dataclass
class Settings:
    is_save_on_exit: bool = False
    is_first_snap_immediate: bool = False
    num_snaps: int = 10
    snaps_interval: int = 300
    snaps_timeout: int = 60
    vbox_path: str = '/usr/bin'
    vm_name: str = ''
    snaps_prefix: str = 'Snapshot_'
    is_keep_newest: bool = False
    keep_newest: int = 10
    is_notify_series_end: bool = True
    is_describe_snapshots: bool = False
    is_take_live: bool = False
    is_continue_numbering: bool = False
    is_retry_busy: bool = True
    # The application version that created the file; version 1 wrote none of the later settings.
    app_version: str = '2.0.0.0'

    def file_bytes(self):
        """The settings file exactly as the app writes it: CR LF, one tab per level."""
        def flag(value):
            return '1' if value else '0'

        def text(name, value):
            return [f'\t\t<setting name="{name}" firstinversion="1">',
                    f'\t\t\t<![CDATA[{value}]]>', '\t\t</setting>']
        lines = [
            '<?xml version="1.0" encoding="utf-8"?>',
            '<tarnwick>',
            '\t<versions>',
            '\t\t<version type="app" major="{}" minor="{}" revision="{}" build="{}" full="{}"/>'.format(
                *self.app_version.split('.'), self.app_version),
            '\t\t<version type="config" major="1" minor="0" revision="0" build="0" full="1.0.0.0"/>',
            '\t</versions>',
            '\t<settings>',
            f'\t\t<setting name="is_save_on_exit" firstinversion="1">{flag(self.is_save_on_exit)}</setting>',
            f'\t\t<setting name="is_first_snap_immediate" firstinversion="1">{flag(self.is_first_snap_immediate)}</setting>',
            f'\t\t<setting name="num_snaps" firstinversion="1">{self.num_snaps}</setting>',
            f'\t\t<setting name="snaps_interval" firstinversion="1">{self.snaps_interval}</setting>',
            f'\t\t<setting name="snaps_timeout" firstinversion="1">{self.snaps_timeout}</setting>',
            *text('vbox_path', self.vbox_path),
            *text('vm_name', self.vm_name),
            *text('snaps_prefix', self.snaps_prefix),
            *([] if self.app_version.startswith('1.') else [
                f'\t\t<setting name="is_keep_newest" firstinversion="2">{flag(self.is_keep_newest)}</setting>',
                f'\t\t<setting name="keep_newest" firstinversion="2">{self.keep_newest}</setting>',
                *(f'\t\t<setting name="{name}" firstinversion="3">{flag(getattr(self, name))}</setting>'
                  for name in ('is_notify_series_end', 'is_describe_snapshots', 'is_take_live',
                               'is_continue_numbering', 'is_retry_busy'))]),
            '\t</settings>',
            '</tarnwick>',
            '',
        ]
        return ('\r\n'.join(lines) + '\r\n').encode('utf-8')


@dataclass
class ErrorLogEntry:
    error_id: int
    message: str


def parse_error_log(data):
    """The entries of an Error.log's bytes (CR LF line ends on Windows): error ID and the message
    with the log's indentation undone."""
    text = data.decode('utf-8').replace('\r\n', '\n')
    entries = []
    for block in text.split('-' * 161 + '\n')[1:]:
        lines = block.split('\n')
        error_id = int(lines[2].split(':', 1)[1].strip())
        info = '\n'.join(lines[3:]).rstrip('\n')
        message = info.split('\tAdditional Information :\t', 1)[1].replace('\n' + '\t' * 8, '\n')
        entries.append(ErrorLogEntry(error_id, message))
    return entries


def failed_run_text(first_line, exit_code):
    """How a VBoxManage run that exited with `exit_code` is reported: its first line, then the
    exit code and VBoxManage's own output (which follows this prefix)."""
    return f'{first_line}\n\nExit code : {exit_code}\nVBoxManage output :\n'


# ---------------------------------------------------------------------------------------------
# The VBoxManage stand-in's records

@dataclass
class Invocation:
    start_ms: int
    end_ms: int | None
    exit_code: int | None
    args: list


@dataclass
class Snapshot:
    uuid: str
    parent: str | None
    taken_ms: int
    name: str


def _unhex(field):
    return '' if field == '-' else bytes.fromhex(field).decode('utf-8', 'replace')


class StandinRecords:
    """The stand-in's controls and records, over `command` (running the installed stand-in with
    its arguments and returning its standard output), which each platform's harness provides."""

    def command(self, *args):
        raise NotImplementedError

    def set(self, key, value):
        self.command('standin', 'set', key, str(value))

    def create_vms(self, *names):
        for name in names:
            self.command('createvm', '--name', name, '--register')

    def log(self):
        invocations = []
        for line in self.command('standin', 'log').splitlines():
            fields = line.split()
            invocations.append(Invocation(
                int(fields[0]),
                None if fields[1] == '-' else int(fields[1]),
                None if fields[2] == '-' else int(fields[2]),
                [_unhex(f) for f in fields[4:]]))
        return invocations

    def runs_of(self, *leading_args):
        n = len(leading_args)
        return [i for i in self.log() if tuple(i.args[:n]) == leading_args]

    def takes(self):
        return [i for i in self.log() if len(i.args) >= 3 and i.args[0] == 'snapshot' and i.args[2] == 'take']

    def ended_takes(self):
        return [t for t in self.takes() if t.end_ms is not None]

    def snapshot_commands(self):
        """The `snapshot` runs (take, list, delete), in starting order."""
        return [i for i in self.log() if len(i.args) >= 3 and i.args[0] == 'snapshot']

    def fill(self, vm, count, prefix):
        """A chain of `count` snapshots named prefix1... below the current one, at once."""
        self.command('standin', 'fill', vm, str(count), prefix)

    def snapshots(self, vm):
        result = []
        for line in self.command('standin', 'snapshots', vm).splitlines():
            uuid, parent, taken, name = line.split()[:4]
            result.append(Snapshot(uuid, None if parent == '-' else parent, int(taken), _unhex(name)))
        return result
