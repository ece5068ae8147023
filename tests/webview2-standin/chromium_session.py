#!/usr/bin/python3
"""A headless Chromium for the WebView2 runtime stand-in's tests, reachable over DevTools.

As a module:

    with ChromiumSession() as chromium:
        connect_to(chromium.browser_ws_url)

As a command, around a test program (which may be `wine program.exe`):

    python3 chromium_session.py [--profile DIR] [--chromium PATH] -- program args...

starts Chromium, runs the program with TARNWICK_WEBVIEW2_STANDIN_CDP set to the browser's
WebSocket address, ends Chromium and exits with the program's exit code (125 when Chromium did
not start).

Chromium runs in a process group of its own, so that ending it ends its helpers too, whatever
happened to the program or to this script.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import websocket  # Debian's python3-websocket (websocket-client)

CHROMIUM = "/usr/bin/chromium"
ENVIRONMENT_VARIABLE = "TARNWICK_WEBVIEW2_STANDIN_CDP"
LOG_NAME = "chromium.log"

# Each flag keeps the browser quiet, alike from run to run, or fit for a container.
CHROMIUM_FLAGS = [
    "--headless",
    # Root in a container has no user namespaces for the sandbox.
    "--no-sandbox",
    "--remote-debugging-port=0",
    "--remote-debugging-address=127.0.0.1",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-gpu",
    # /dev/shm is small in containers; Chromium crashes when it runs out there.
    "--disable-dev-shm-usage",
    # No traffic of its own (updates, safe browsing, field trials) while tests run.
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-extensions",
    # BackForwardCache: pages are not kept alive after navigating away, as in WebView2.
    "--disable-features=BackForwardCache,Translate",
    "--force-device-scale-factor=1",
    "--mute-audio",
    "about:blank",
]


class ChromiumError(RuntimeError):
    """Chromium did not start, or did not say where DevTools listens."""


def _tail(path, lines=30):
    try:
        with open(path, "r", errors="replace") as log:
            return "".join(log.readlines()[-lines:])
    except OSError:
        return "(no log)"


def _group_alive(group):
    """Whether any process of `group` still runs (zombies, waiting for their parent, do not)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The command may hold spaces and parentheses: fields follow the last ')'.
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == group and fields[0] not in ("Z", "X"):
            return True
    return False


class ChromiumSession:
    """One headless Chromium with DevTools on 127.0.0.1; a context manager.

    `profile`: the user-data folder (made if missing, kept afterwards); without it a fresh
    temporary one is made and removed by close().
    """

    def __init__(self, profile=None, chromium=CHROMIUM, start_timeout=30.0, close_timeout=10.0,
                 extra_flags=()):
        self.chromium = chromium
        self.start_timeout = start_timeout
        self.close_timeout = close_timeout
        self.extra_flags = list(extra_flags)
        self.owns_profile = profile is None
        self.profile = profile
        self.process = None
        self.port = None
        self.browser_ws_url = None
        self.start_seconds = None

    @property
    def log_path(self):
        return os.path.join(self.profile, LOG_NAME)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exception):
        self.close()
        return False

    def start(self):
        if self.owns_profile:
            self.profile = tempfile.mkdtemp(prefix="tarnwick-chromium-")
        else:
            os.makedirs(self.profile, exist_ok=True)
        try:
            self._launch()
        except BaseException:
            self.close()
            raise

    def _launch(self):
        active_port = os.path.join(self.profile, "DevToolsActivePort")
        # A port file left by an earlier run in a kept profile would name a dead browser.
        if os.path.exists(active_port):
            os.remove(active_port)
        started = time.monotonic()
        with open(self.log_path, "ab") as log:
            try:
                self.process = subprocess.Popen(
                    [self.chromium, f"--user-data-dir={self.profile}"] + CHROMIUM_FLAGS[:-1]
                    + self.extra_flags + CHROMIUM_FLAGS[-1:],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                    env=self._environment(), start_new_session=True)
            except OSError as error:
                raise ChromiumError(f"cannot start {self.chromium}: {error}") from error
        deadline = started + self.start_timeout
        while True:
            address = self._read_active_port(active_port)
            if address:
                self.port, path = address
                break
            if self.process.poll() is not None:
                raise ChromiumError(
                    f"{self.chromium} ended (exit status {self.process.returncode}) before "
                    f"DevTools listened; its log ends:\n{_tail(self.log_path)}")
            if time.monotonic() > deadline:
                raise ChromiumError(
                    f"{self.chromium} did not write {active_port} within "
                    f"{self.start_timeout:g} s; its log ends:\n{_tail(self.log_path)}")
            time.sleep(0.02)
        self.browser_ws_url = f"ws://127.0.0.1:{self.port}{path}"
        self.start_seconds = time.monotonic() - started

    def _environment(self):
        # Its crash database and metrics would go into the real home folder, whatever the
        # user-data folder: a home of its own inside the profile.
        home = os.path.join(self.profile, "home")
        os.makedirs(home, exist_ok=True)
        return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                    XDG_CACHE_HOME=os.path.join(home, ".cache"))

    @staticmethod
    def _read_active_port(active_port):
        """(port, path) once Chromium has written both lines, else None."""
        try:
            with open(active_port) as file:
                lines = file.read().split("\n")
        except OSError:
            return None
        if len(lines) < 2 or not lines[0].isdigit() or not lines[1].startswith("/devtools/"):
            return None
        return int(lines[0]), lines[1]

    def close(self):
        """Ends Chromium (Browser.close, then its process group) and removes the profile it
        made. Safe to call more than once."""
        try:
            if self.process is not None:
                self._end_browser()
        finally:
            self.process = None
            if self.owns_profile and self.profile:
                shutil.rmtree(self.profile, ignore_errors=True)
                self.profile = None

    def _end_browser(self):
        group = self.process.pid  # start_new_session: the leader's pid is the group's id
        if self.process.poll() is None and self.browser_ws_url:
            try:
                connection = websocket.create_connection(
                    self.browser_ws_url, timeout=self.close_timeout, suppress_origin=True)
                try:
                    connection.send(json.dumps({"id": 1, "method": "Browser.close"}))
                finally:
                    connection.close()
            except (OSError, websocket.WebSocketException):
                pass  # the group is ended below anyway
            try:
                self.process.wait(timeout=self.close_timeout)
            except subprocess.TimeoutExpired:
                pass
        # Helpers outlive the browser process for a moment, or for good when it crashed.
        for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
            if not _group_alive(group):
                break
            try:
                os.killpg(group, sig)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + grace
            while _group_alive(group) and time.monotonic() < deadline:
                time.sleep(0.02)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass


STOP_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)


def _raise_system_exit(signum, _frame):
    # The finally clauses end the program and Chromium; a second signal must not cut that short.
    for other in STOP_SIGNALS:
        signal.signal(other, signal.SIG_IGN)
    raise SystemExit(128 + signum)


def _run_program(program, url):
    environment = dict(os.environ, **{ENVIRONMENT_VARIABLE: url})
    process = subprocess.Popen(program, env=environment)
    try:
        return process.wait()
    finally:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def main(arguments):
    if "--" not in arguments:
        print("usage: chromium_session.py [--profile DIR] [--chromium PATH] -- program args...",
              file=sys.stderr)
        return 2
    split = arguments.index("--")
    parser = argparse.ArgumentParser(
        prog="chromium_session.py",
        description="Runs a program beside a headless Chromium, its DevTools address in "
                    f"{ENVIRONMENT_VARIABLE}.")
    parser.add_argument("--profile", help="the user-data folder (kept); a temporary one if absent")
    parser.add_argument("--chromium", default=CHROMIUM, help=f"the browser (default {CHROMIUM})")
    options = parser.parse_args(arguments[:split])
    program = arguments[split + 1:]
    if not program:
        parser.error("no program after --")

    for signum in STOP_SIGNALS:
        signal.signal(signum, _raise_system_exit)
    try:
        with ChromiumSession(profile=options.profile, chromium=options.chromium) as chromium:
            print(f"chromium_session: Chromium started in {chromium.start_seconds:.2f} s, "
                  f"DevTools at {chromium.browser_ws_url}", file=sys.stderr, flush=True)
            status = _run_program(program, chromium.browser_ws_url)
    except ChromiumError as error:
        print(f"chromium_session: {error}", file=sys.stderr)
        return 125
    except FileNotFoundError as error:
        print(f"chromium_session: {error}", file=sys.stderr)
        return 127
    # Killed by a signal: the shell's convention.
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
