"""A live demo fleet: a console and ten stand-in agents on loopback addresses,
paired through the console's own API with the agents' own codes, each in a
temporary directory that is removed again at the end.

Started by scripts/demo.sh (which builds first). Ctrl-C (SIGINT) or SIGTERM
stops every process it started and removes the temporary state; closing the
window does the same. It never touches the user's own console state: the
console and the window run with HOME and XDG_CONFIG_HOME inside the
temporary directory.

The fleet:
  shop1 -> shop2, shop1 -> home1   healthy; home1 is behind NAT, reached through shop1
  crm1  -> crm2                    healthy; crm2 stops answering for 40 s every 3 minutes
  blog1 -> blog2                   falls behind and catches up in waves
  wiki1 -> wiki2                   the replica stopped on an error
  watch1                           only watches shop1 and crm1
"""
import argparse
import base64
import ctypes
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN_DIR = os.environ.get("QV_BIN_DIR", os.path.join(ROOT, "build"))
DESKTOP = os.path.join(BIN_DIR, "quorvantis-desktop")
SIM = os.path.join(BIN_DIR, "qv-agent-sim")

# name, loopback address, role, agent version, MariaDB version, extra flags, model
AGENTS = [
    ("shop1", "127.0.77.2", "master", "1.4.2", "10.11.6", [], {"pairs": "steady"}),
    ("shop2", "127.0.77.3", "replica", "1.4.2", "10.11.6", [], {"pairs": "steady"}),
    ("crm1", "127.0.77.4", "master", "1.4.2", "10.11.6", [], {"pairs": "steady"}),
    ("crm2", "127.0.77.5", "replica", "1.4.1", "10.11.6",
     [], {"pairs": "steady", "outage": {"after_s": 60, "for_s": 40, "every_s": 180}}),
    ("blog1", "127.0.77.6", "master", "1.4.2", "10.6.18", [], {"pairs": "waves"}),
    ("blog2", "127.0.77.7", "replica", "1.4.2", "10.6.18", [], {"pairs": "waves"}),
    ("wiki1", "127.0.77.8", "master", "1.4.0", "10.11.6", [], {"pairs": "broken"}),
    ("wiki2", "127.0.77.9", "replica", "1.4.0", "10.11.6", [], {"pairs": "broken"}),
    ("home1", "127.0.77.10", "replica", "1.4.2", "10.11.6", ["--no-wg-endpoint"], {"pairs": "steady"}),
    ("watch1", "127.0.77.11", "standalone", "1.4.2", "", [], {"pairs": "steady"}),
]
BEHIND_NAT = {"home1": "shop1"}  # server -> the server it is reached through
WATCHES = {"watch1": ["shop1", "crm1"]}
PAIRS = [("shop1", "shop2"), ("shop1", "home1"), ("crm1", "crm2"), ("blog1", "blog2"), ("wiki1", "wiki2")]
# Both ends of a moving pair share the seed, so that their reports agree.
SEEDS = {"blog1": 11, "blog2": 11, "wiki1": 12, "wiki2": 12}


class DemoError(Exception):
    pass


class Stop(Exception):
    """SIGINT or SIGTERM arrived."""


def on_signal(signum, frame):
    raise Stop()


def die_with_parent():
    """In the child before it runs: it gets SIGTERM when the demo itself dies
    without cleaning up (killed with SIGKILL, say)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def http_json(url, method="GET", body=None, headers=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(url, data=data, method=method, headers=dict(headers or {}))
    if data is not None:
        req.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            raw = r.read()
            return r.status, (json.loads(raw) if raw else {}), r.headers
    except urllib.error.HTTPError as e:
        raw = e.read()
        try:
            return e.code, json.loads(raw), e.headers
        except ValueError:
            return e.code, {"error": raw.decode(errors="replace")}, e.headers


class Fleet:
    def __init__(self, tmp, listen):
        self.tmp = tmp
        self.listen = listen
        self.procs = []  # every process started, in order
        self.admin = {}  # agent name -> admin URL
        self.pairing = {}  # agent name -> pairing address
        self.url = ""
        self.cookie = ""
        self.password = secrets.token_urlsafe(12)
        self.env = dict(os.environ, HOME=os.path.join(tmp, "home"), XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        os.makedirs(os.path.join(tmp, "logs"))
        os.makedirs(self.env["HOME"])

    def start(self, name, argv):
        log = open(os.path.join(self.tmp, "logs", name + ".log"), "w")
        # Each child gets its own process group, so that a Ctrl-C in the
        # terminal reaches only this script, which then stops them in order.
        p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=log, text=True, env=self.env,
                             start_new_session=True, preexec_fn=die_with_parent)
        log.close()
        self.procs.append(p)
        return p

    def start_console(self):
        p = self.start("console", [DESKTOP, "serve", "--listen", self.listen, "--state",
                                   os.path.join(self.tmp, "console"), "--name", "demo-console"])
        self.url = p.stdout.readline().strip().rstrip("/")
        if not self.url.startswith("http://"):
            raise DemoError("the console did not start; see %s" % os.path.join(self.tmp, "logs", "console.log"))

    def start_agent(self, name, addr, role, version, mariadb, extra):
        argv = [SIM, "--state", os.path.join(self.tmp, name), "--name", name, "--addr", addr, "--port", "0",
                "--role", role, "--version", version, *extra]
        if mariadb:
            argv += ["--mariadb", mariadb]
        p = self.start(name, argv)
        info = {}
        for _ in range(3):
            line = p.stdout.readline().strip()
            if "=" in line:
                k, v = line.split("=", 1)
                info[k] = v
        if "admin_url" not in info:
            raise DemoError("agent %s did not start; see %s" % (name, os.path.join(self.tmp, "logs", name + ".log")))
        self.admin[name] = info["admin_url"]
        self.pairing[name] = info["pairing_addr"]

    def agent(self, name, method, path, body=None):
        status, answer, _ = http_json(self.admin[name] + path, method, body if body is not None else {})
        if status != 200:
            raise DemoError("%s %s on %s: %s" % (method, path, name, answer.get("error", status)))
        return answer

    def api(self, method, path, body=None, timeout=120):
        headers = {"X-QV": "1"}
        if self.cookie:
            headers["Cookie"] = self.cookie
        status, answer, hdrs = http_json(self.url + path, method, body, headers, timeout)
        for c in hdrs.get_all("Set-Cookie") or []:
            if c.startswith("qv_console=") and not c.startswith("qv_console=;"):
                self.cookie = c.split(";")[0]
        return status, answer

    def must(self, method, path, body=None):
        status, answer = self.api(method, path, body)
        if status != 200:
            raise DemoError("%s %s: %s" % (method, path, answer.get("error", status)))
        return answer

    def add(self, name, reachable=True):
        code = self.agent(name, "POST", "/admin/console-code")["code"]
        if not reachable:
            code = unreachable(code)
        return self.must("POST", "/console/api/servers", {"code": code})["server"]

    def bridge(self, server, via):
        """The bridge as a user runs it: the console's command, on the server."""
        command = self.must("POST", "/console/api/bridge", {"via": via})["command"]
        token = command.split()[-1]
        self.agent(server, "POST", "/admin/pair", {"token": token})

    def build(self):
        for name, addr, role, version, mariadb, extra, model in AGENTS:
            self.start_agent(name, addr, role, version, mariadb, extra)
            model = dict(model, seed=SEEDS.get(name, len(self.admin)))
            self.agent(name, "PUT", "/admin/model", model)
        self.must("POST", "/console/api/setup", {"password": self.password})
        direct = [a[0] for a in AGENTS if a[0] not in BEHIND_NAT and a[0] not in WATCHES]
        for name in direct:
            self.add(name)
        for name, via in BEHIND_NAT.items():
            self.bridge(name, via)
            self.add(name, reachable=False)
        for name, watched in WATCHES.items():
            for w in watched:
                self.bridge(name, w)
            self.add(name)
        for source, target in PAIRS:
            self.must("POST", "/console/api/pair", {"source": source, "target": target})

    def wait_all_answering(self, limit_s=60):
        """Until the console lists every agent as answering."""
        deadline = time.monotonic() + limit_s
        while True:
            status, answer = self.api("GET", "/console/api/overview")
            servers = answer.get("servers", []) if status == 200 else []
            silent = [s["name"] for s in servers if not s.get("reachable")]
            if len(servers) == len(AGENTS) and not silent:
                return
            if time.monotonic() > deadline:
                raise DemoError("the console does not list every server as answering after %d s: %s"
                                % (limit_s, ", ".join(silent) or answer.get("error", status)))
            time.sleep(0.2)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        deadline = time.time() + 5
        for p in self.procs:
            try:
                p.wait(max(0.1, deadline - time.time()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            if p.stdout:
                p.stdout.close()


def unreachable(code):
    """The code of a server behind NAT: the address it prints cannot be
    reached from here (port 9 on its own loopback address has no listener),
    so the console finds the server through the servers it already has."""
    raw = base64.urlsafe_b64decode(code + "=" * (-len(code) % 4))
    obj = json.loads(raw)
    obj["addr"] = obj["addr"].rsplit(":", 1)[0] + ":9"
    return base64.urlsafe_b64encode(json.dumps(obj).encode()).decode().rstrip("=")


def show_log_tails(tmp):
    """The last lines of every log, before the directory goes."""
    logs = os.path.join(tmp, "logs")
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), errors="replace") as f:
            tail = f.readlines()[-5:]
        if tail:
            print("--- %s" % name, *[line.rstrip() for line in tail], sep="\n", file=sys.stderr)


def port_free(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def window_possible():
    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        return False
    return subprocess.run([DESKTOP, "--has-window"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def main():
    ap = argparse.ArgumentParser(description="A live demo fleet of stand-in agents and a console.")
    ap.add_argument("--headless", action="store_true", help="do not open the window")
    args = ap.parse_args()
    for binary in (DESKTOP, SIM):
        if not os.access(binary, os.X_OK):
            sys.exit("demo: %s is missing; build it first (bash scripts/demo.sh builds it)" % binary)

    # With a window, the usual address when it is free; the window is told
    # the console's address either way.
    use_window = not args.headless and window_possible()
    listen = "127.0.0.1:8480" if use_window and port_free(8480) else "127.0.0.1:0"

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    tmp = tempfile.mkdtemp(prefix="qv-demo-")
    fleet = None
    status = 0
    try:
        started = time.monotonic()
        fleet = Fleet(tmp, listen)
        fleet.start_console()
        fleet.build()
        fleet.wait_all_answering()
        took = time.monotonic() - started
        print("Quorvantis demo: %d servers, %d replication pairs" % (len(AGENTS), len(PAIRS)))
        print("console: %s/" % fleet.url)
        print("password: %s" % fleet.password)
        print("temporary state: %s" % tmp)
        print("fleet up in %.1f s" % took)
        print("Ctrl-C stops every process and removes the temporary state.", flush=True)
        if use_window:
            window = fleet.start("window", [DESKTOP, "--console", fleet.url + "/"])
            window.wait()
        else:
            while True:
                time.sleep(3600)
    except Stop:
        pass
    except DemoError as e:
        print("demo: %s" % e, file=sys.stderr)
        show_log_tails(tmp)
        status = 1
    finally:
        # Further signals must not cut the cleaning short.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if fleet:
            fleet.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
