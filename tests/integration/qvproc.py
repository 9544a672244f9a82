"""Helpers for driving the console program as a separate process."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

BIN_DIR = os.environ.get("QV_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
DESKTOP = os.path.join(BIN_DIR, "quorvantis-desktop")


def stop_process(proc, sig=signal.SIGTERM, timeout=10):
    """Sends sig to a process that still runs, waits up to timeout seconds for
    it to end and kills it when it does not; returns its exit status."""
    if proc.poll() is None:
        proc.send_signal(sig)
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        return proc.wait()


def status_kib(pid, field):
    """A figure in KiB from the process's /proc status (0 when it has none)."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rss_kib(pid):
    """The process's resident memory now (VmRSS) in KiB."""
    return status_kib(pid, "VmRSS")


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
        rc = stop_process(self.proc, sig, timeout)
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


SIM = os.path.join(BIN_DIR, "qv-agent-sim")


class Sim:
    """One stand-in agent on its own loopback address (127.0.0.x)."""

    def __init__(self, name, addr, extra=()):
        self.name = name
        self.state = tempfile.mkdtemp(prefix="qvsim-" + name)
        self.proc = subprocess.Popen(
            [SIM, "--state", self.state, "--name", name, "--addr", addr, "--port", "0", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.info = {}
        for _ in range(3):
            line = self.proc.stdout.readline().strip()
            if "=" in line:
                k, v = line.split("=", 1)
                self.info[k] = v
        self.admin = self.info.get("admin_url", "")

    def admin_call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.admin + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=30) as r:
                return r.status, json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read() or b"{}")

    def console_code(self):
        return self.admin_call("POST", "/admin/console-code", {})[1]["code"]

    def stop(self):
        stop_process(self.proc)
        for f in (self.proc.stdout, self.proc.stderr):
            f.close()


class Session:
    """A logged-in browser session on a console."""

    def __init__(self, console, password="integration password"):
        self.base = console.url.rstrip("/")
        self.cookie = ""
        status, _, _ = self.api("POST", "/console/api/setup", {"password": password})
        if status != 200:
            status, _, _ = self.api("POST", "/console/api/login", {"password": password})
        assert status == 200, status

    def api(self, method, path, body=None, timeout=120):  # -> (status, body, headers)
        data = None if body is None else json.dumps(body).encode()
        headers = {"X-QV": "1", "Content-Type": "application/json"}
        if self.cookie:
            headers["Cookie"] = self.cookie
        req = urllib.request.Request(self.base + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                self._keep_cookie(r.headers)
                raw = r.read()
                return r.status, (json.loads(raw) if raw else {}), r.headers
        except urllib.error.HTTPError as e:
            raw = e.read()
            try:
                body = json.loads(raw)
            except ValueError:
                body = raw.decode(errors="replace")
            return e.code, body, e.headers

    def _keep_cookie(self, headers):
        for c in headers.get_all("Set-Cookie") or []:
            if c.startswith("qv_console=") and not c.startswith("qv_console=;"):
                self.cookie = c.split(";")[0]


def recode(code, **changes):
    """A pairing code with some members changed (tests only)."""
    import base64
    raw = base64.urlsafe_b64decode(code + "=" * (-len(code) % 4))
    obj = json.loads(raw)
    obj.update(changes)
    return base64.urlsafe_b64encode(json.dumps(obj).encode()).decode().rstrip("=")


def add_behind(session, sim, relay):
    """Pairs sim (a host behind NAT) with relay, as its bridge command would,
    then adds it to the console by a code whose address cannot be reached,
    so that the console finds it through its relays. Returns the record."""
    token = relay.admin_call("POST", "/admin/token", {"role": "observe"})[1]["token"]
    code, answer = sim.admin_call("POST", "/admin/pair", {"token": token})
    assert code == 200, answer
    addr = sim.info["pairing_addr"].rsplit(":", 1)[0] + ":9"
    status, body, _ = session.api("POST", "/console/api/servers", {"code": recode(sim.console_code(), addr=addr)})
    assert status == 200, body
    return body["server"]


def peak_rss_kib(pid):
    """The process's peak resident memory (VmHWM) in KiB."""
    return status_kib(pid, "VmHWM")


def server_view(overview, name):
    """The overview's entry of one server."""
    return [x for x in overview["servers"] if x["name"] == name][0]


class ConsoleCase(unittest.TestCase):
    """A test class with a console of its own (a logged-in session in cls.s)
    and the stand-in agents it starts; all of them stop after its tests."""
    console_args = ()

    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.mkdtemp(prefix="qvstate")
        cls.sims = {}
        cls.console = Console(cls.state, extra=cls.console_args)
        cls.s = Session(cls.console)

    @classmethod
    def start_sim(cls, name, addr, extra=()):
        sim = Sim(name, addr, extra)
        cls.sims[name] = sim
        return sim

    @classmethod
    def add_by_code(cls, sim):
        """Adds the agent by its console code; returns the stored record."""
        status, body, _ = cls.s.api("POST", "/console/api/servers", {"code": sim.console_code()})
        assert status == 200, (sim.name, status, body)
        return body["server"]

    @classmethod
    def tearDownClass(cls):
        for sim in cls.sims.values():
            sim.stop()
        cls.console.stop()
        shutil.rmtree(cls.state, ignore_errors=True)
