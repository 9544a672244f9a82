"""Helpers for driving the console program as a separate process."""
import json
import os
import signal
import subprocess
import tempfile
import time
import urllib.request

BIN_DIR = os.environ.get("QV_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
DESKTOP = os.path.join(BIN_DIR, "quorvantis-desktop")


class Console:
    """A headless console on 127.0.0.1 with a system-chosen port."""

    def __init__(self, state_dir, listen="127.0.0.1:0", extra=()):
        self.state_dir = state_dir
        env = dict(os.environ, HOME=tempfile.mkdtemp(prefix="qvhome"))
        self.proc = subprocess.Popen(
            [DESKTOP, "serve", "--listen", listen, "--state", state_dir, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.url = self.proc.stdout.readline().strip()

    def get(self, path, headers=None):
        req = urllib.request.Request(self.url.rstrip("/") + path, headers=headers or {})
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status, json.loads(r.read())

    def stop(self, sig=signal.SIGTERM, timeout=10):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rc = self.proc.wait()
        err = self.proc.stderr.read()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return rc, err


def wait_for(pred, timeout=10.0, step=0.05):
    end = time.time() + timeout
    while time.time() < end:
        if pred():
            return True
        time.sleep(step)
    return False
