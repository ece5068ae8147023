#!/usr/bin/python3
"""chromium_session.py's promises, with the real Chromium: the program runs beside it with its
address and passes its exit code on, and nothing is left behind (no process, no temporary
profile) whatever ends the session."""

import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import chromium_session  # noqa: E402
import websocket  # noqa: E402

SCRIPT = os.path.join(HERE, "chromium_session.py")
PYTHON = "/usr/bin/python3"


def live_processes_naming(text):
    """Pids of running (not zombie) processes whose command line contains `text`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                arguments = cmdline.read().decode(errors="replace")
            with open(f"/proc/{entry}/stat") as stat:
                state = stat.read().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            continue
        if text in arguments and state not in ("Z", "X"):
            found.append(int(entry))
    return found


def fake_chromium(folder, name, body):
    """An executable standing in for Chromium, running `body` (Python)."""
    path = os.path.join(folder, name)
    with open(path, "w") as file:
        file.write(f"#!{PYTHON}\nimport sys, time\n{textwrap.dedent(body)}\n")
    os.chmod(path, 0o755)
    return path


class ChromiumSessionTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="chromium-session-test-")
        self.addCleanup(self.folder.cleanup)

    def assertNothingLeft(self, profile):
        self.assertEqual(live_processes_naming(f"--user-data-dir={profile}"), [],
                         "Chromium processes outlived the session")

    def test_the_command_runs_the_program_with_the_address_and_passes_its_exit_code_on(self):
        profile = os.path.join(self.folder.name, "profile")
        program = textwrap.dedent("""
            import json, os, sys, websocket
            url = os.environ["TARNWICK_WEBVIEW2_STANDIN_CDP"]
            assert url.startswith("ws://127.0.0.1:"), url
            connection = websocket.create_connection(url, suppress_origin=True, timeout=10)
            connection.send(json.dumps({"id": 1, "method": "Browser.getVersion"}))
            print(json.loads(connection.recv())["result"]["product"])
            sys.exit(7)
            """)
        finished = subprocess.run(
            [PYTHON, SCRIPT, "--profile", profile, "--", PYTHON, "-c", program],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        self.assertEqual(finished.returncode, 7, finished.stderr)
        self.assertIn("Chrome/", finished.stdout)
        self.assertNothingLeft(profile)
        # A profile that was given is kept, with Chromium's log.
        self.assertTrue(os.path.isfile(os.path.join(profile, chromium_session.LOG_NAME)))

        # A program that cannot start, and one killed by a signal.
        missing = subprocess.run([PYTHON, SCRIPT, "--", "/nonexistent/program"],
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(missing.returncode, 127)
        killed = subprocess.run(
            [PYTHON, SCRIPT, "--profile", profile, "--", PYTHON, "-c",
             "import os, signal; os.kill(os.getpid(), signal.SIGKILL)"],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(killed.returncode, 128 + signal.SIGKILL)
        self.assertNothingLeft(profile)

    def test_an_exception_in_the_session_still_ends_chromium_and_removes_its_profile(self):
        with self.assertRaises(RuntimeError):
            with chromium_session.ChromiumSession() as chromium:
                profile, url = chromium.profile, chromium.browser_ws_url
                self.assertRegex(url, r"^ws://127\.0\.0\.1:\d+/devtools/browser/")
                self.assertEqual(url.split(":")[2].split("/")[0], str(chromium.port))
                raise RuntimeError("a test failed inside the session")
        self.assertFalse(os.path.exists(profile))
        self.assertNothingLeft(profile)
        with self.assertRaises((OSError, websocket.WebSocketException)):
            websocket.create_connection(url, suppress_origin=True, timeout=5)

    def test_a_chromium_that_fails_to_start_is_reported_with_its_log_and_cleaned_up(self):
        dies = fake_chromium(self.folder.name, "dying-chromium", """
            print("fake chromium: cannot open display", flush=True)
            sys.exit(3)
            """)
        session = chromium_session.ChromiumSession(chromium=dies)
        with self.assertRaises(chromium_session.ChromiumError) as raised:
            session.start()
        self.assertIn("exit status 3", str(raised.exception))
        self.assertIn("cannot open display", str(raised.exception))
        self.assertIsNone(session.profile)

        # One that never says where DevTools listens: bounded, and its process group ended.
        silent = fake_chromium(self.folder.name, "silent-chromium", """
            print("fake chromium: thinking", flush=True)
            time.sleep(120)
            """)
        profile = os.path.join(self.folder.name, "silent-profile")
        session = chromium_session.ChromiumSession(chromium=silent, profile=profile,
                                                   start_timeout=1)
        started = time.monotonic()
        with self.assertRaises(chromium_session.ChromiumError) as raised:
            session.start()
        self.assertLess(time.monotonic() - started, 15)
        self.assertIn("did not write", str(raised.exception))
        self.assertIn("thinking", str(raised.exception))
        self.assertNothingLeft(profile)

        # The command says so, with its own exit status.
        missing = subprocess.run([PYTHON, SCRIPT, "--chromium", dies, "--", "/bin/true"],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=60)
        self.assertEqual(missing.returncode, 125, missing.stderr)
        self.assertIn("cannot open display", missing.stderr)

    def test_a_signal_to_the_command_ends_the_program_and_chromium(self):
        profile = os.path.join(self.folder.name, "profile")
        pid_file = os.path.join(self.folder.name, "program.pid")
        program = (f"import os, time; open({pid_file!r}, 'w').write(str(os.getpid())); "
                   "time.sleep(120)")
        wrapper = subprocess.Popen(
            [PYTHON, SCRIPT, "--profile", profile, "--", PYTHON, "-c", program],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            text=True)
        try:
            self.assertIn("Chromium started", wrapper.stderr.readline())
            deadline = time.monotonic() + 30
            while not os.path.exists(pid_file) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(pid_file), "the program did not start")
            time.sleep(0.2)
            with open(pid_file) as file:
                program_pid = int(file.read())
            self.assertNotEqual(live_processes_naming(f"--user-data-dir={profile}"), [])
            wrapper.send_signal(signal.SIGTERM)
            self.assertEqual(wrapper.wait(timeout=60), 128 + signal.SIGTERM)
        finally:
            if wrapper.poll() is None:
                wrapper.kill()
                wrapper.wait()
            wrapper.stderr.close()
        self.assertNothingLeft(profile)
        self.assertNotIn(program_pid, live_processes_naming(pid_file))


if __name__ == "__main__":
    unittest.main(verbosity=2)
