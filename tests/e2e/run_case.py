#!/usr/bin/python3
"""Runs one end-to-end test case in a world of its own and cleans it up afterwards.

    run_case.py --app <tarnwick> --standin <vboxmanage-standin> [--cli <tarnwick-cli>]
                <module.Class.test_name>

The case gets a private X display (Xvfb, found with -displayfd so parallel cases never share
one), a private D-Bus session (dbus-run-session; the accessibility bus starts in it on first
use) and a temporary HOME with the XDG folders inside it, so no test ever touches the real home.
The case itself runs in the session as `python3 -m unittest`; its exit code is this script's.
Set TARNWICK_E2E_KEEP=1 to keep the temporary folder for a look afterwards.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent


def start_display():
    """Xvfb on a free display number, once a client can connect to it.

    -noreset: by default the server resets whenever its last client disconnects, and a client
    that connects during the reset is hung up on (the app then finds no display)."""
    for _attempt in range(3):
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-noreset', '-screen', '0', '1280x1024x24',
             '-nolisten', 'tcp'],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        display = f':{number}'
        if number and subprocess.run(['xdpyinfo', '-display', display], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL).returncode == 0:
            return server, display
        server.kill()
        server.wait()
    raise SystemExit('run_case: no usable Xvfb display')


def run_in_private_world(command, app, standin, cwd=HERE, cli=None):
    """Runs `command` with a private display, D-Bus session and temporary home; its exit code."""
    home = Path(tempfile.mkdtemp(prefix='tarnwick-e2e-'))
    server, display = start_display()
    try:
        env = {k: v for k, v in os.environ.items()
               if k not in ('XDG_RUNTIME_DIR', 'GTK_A11Y', 'NO_AT_BRIDGE', 'DBUS_SESSION_BUS_ADDRESS',
                            'WAYLAND_DISPLAY', 'XAUTHORITY')}
        env.update({
            'DISPLAY': display,
            'HOME': str(home),
            'XDG_DATA_HOME': str(home / 'data'),
            'XDG_CONFIG_HOME': str(home / 'config'),
            'XDG_CACHE_HOME': str(home / 'cache'),
            'XDG_STATE_HOME': str(home / 'state'),
            'TMPDIR': str(home / 'tmp'),
            'TARNWICK_APP': os.path.abspath(app),
            'TARNWICK_STANDIN': os.path.abspath(standin),
            'TARNWICK_CLI': os.path.abspath(cli) if cli else '',
            'PYTHONPATH': str(HERE),
            'PYTHONDONTWRITEBYTECODE': '1',
        })
        for folder in ('data', 'config', 'cache', 'state', 'tmp'):
            (home / folder).mkdir()
        code = subprocess.run(['dbus-run-session', '--', *command], cwd=cwd, env=env).returncode
        if server.poll() is not None:
            print(f'run_case: the X server of {display} ended during the case (exit code {server.returncode})',
                  file=sys.stderr)
        return code
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
        if os.environ.get('TARNWICK_E2E_KEEP'):
            print(f'run_case: kept {home}', file=sys.stderr)
        else:
            shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--app', required=True)
    parser.add_argument('--standin', required=True)
    parser.add_argument('--cli')
    parser.add_argument('case')
    args = parser.parse_args()
    return run_in_private_world(['/usr/bin/python3', '-m', 'unittest', '-v', args.case], args.app, args.standin,
                                cli=args.cli)


if __name__ == '__main__':
    sys.exit(main())
