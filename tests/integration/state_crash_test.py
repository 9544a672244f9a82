"""The console killed with SIGKILL at random moments while it writes its state
(first start with its keys, password set and changed, servers added and
removed with their CAs, events logged), then started again on the same directory: every state
file holds either its old or its new content, complete; the console starts
and loads it; no temporary file stands where a state file is looked for.

QV_CRASH_ROUNDS scales the number of random kills (default 1: 220)."""
import base64
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from qvproc import DESKTOP, Console, Session, Sim, wait_for

ROUNDS = int(os.environ.get("QV_CRASH_ROUNDS", "1"))
FRESH_KILLS = 120 * ROUNDS      # kills during a first start (keys being created)
SETUP_KILLS = 20 * ROUNDS       # kills while the first password is set
SERVER_KILLS = 70 * ROUNDS      # kills while a server is added or removed
PASSWORD_KILLS = 10 * ROUNDS    # kills while the password is changed
EVENT_KILLS = 25 * ROUNDS       # kills while the event log is written

PASSWORDS = ["first password", "second password"]
BCRYPT = re.compile(r"^\$2a\$12\$[./A-Za-z0-9]{53}\n$")
PEM = re.compile(r"^-----BEGIN ([A-Z ]+)-----\n[A-Za-z0-9+/=\n]+-----END \1-----\n$")
# Names a state directory may hold; anything else is reported.
STATE_NAMES = {"console.lock", "password", "servers.json", "wireguard.key", "probe.key", "ca", "peers", "events.json",
               "alerts.json"}
CA_NAMES = {"ca.crt", "ca.key", "web.crt", "web.key", "control.crt", "control.key"}
# Temporary files of a write cut short: a dot name ending in ".tmp" (and the
# fixed names of earlier versions).
TEMP_NAME = re.compile(r"^(password\.new|servers\.json\.tmp|wireguard\.key\.tmp|events\.json\.new|alerts\.json\.new|"
                       r"\..+\.tmp)$")


def send(s, call, setup_url=None):
    """One request, sent from a thread of its own so that the kill can fall
    while the console works on it; its answer does not matter."""
    try:
        if setup_url:
            s.base, s.cookie = setup_url.rstrip("/"), ""
            s.api("POST", "/console/api/setup", {"password": PASSWORDS[0]}, timeout=30)
        else:
            s.api(*call, timeout=30)
    except Exception:  # noqa: BLE001 - the connection dies with the console
        pass


def spawn(state):
    env = dict(os.environ, HOME=tempfile.mkdtemp(prefix="qvhome"))
    return subprocess.Popen([DESKTOP, "serve", "--listen", "127.0.0.1:0", "--state", state],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)


def kill(console):
    console.proc.kill()
    console.proc.wait()
    for f in (console.proc.stdout, console.proc.stderr):
        f.close()


def read(path):
    with open(path, "rb") as f:
        return f.read().decode()


class StateFiles:
    """What the directory held after the last completed check."""

    def __init__(self, test, state):
        self.t, self.state = test, state
        self.fixed = {}  # key and certificate files: written once, never changed
        self.temp_left = set()

    def check(self, agents_ca):
        t, state = self.t, self.state
        names = set(os.listdir(state))
        for name in names - STATE_NAMES:
            t.assertRegex(name, TEMP_NAME, "unexpected file in the state directory")
            self.temp_left.add(name)
        if os.path.exists(os.path.join(state, "password")):
            content = read(os.path.join(state, "password"))
            t.assertTrue(content == "" or BCRYPT.match(content), repr(content))
        for sub, allowed in (("ca", CA_NAMES), ("peers", None)):
            d = os.path.join(state, sub)
            for name in os.listdir(d) if os.path.isdir(d) else []:
                path = os.path.join(d, name)
                if TEMP_NAME.match(name):
                    self.temp_left.add(sub + "/" + name)
                    continue
                if allowed is not None:
                    t.assertIn(name, allowed)
                content = read(path)
                if sub == "peers":
                    t.assertIn(content, agents_ca, "a peer CA file that no agent sent: %s" % name)
                else:
                    t.assertRegex(content, PEM, "incomplete %s" % path)
        self.check_pairs()
        probe = os.path.join(state, "probe.key")
        if os.path.exists(probe):
            t.assertRegex(read(probe), r"^[0-9a-f]{64}\n$")
        key = os.path.join(state, "wireguard.key")
        if os.path.exists(key):
            content = read(key)
            t.assertEqual(len(base64.b64decode(content.strip(), validate=True)), 32, repr(content))
            t.assertEqual(self.fixed.setdefault(key, content), content, "wireguard.key changed")

    def check_pairs(self):
        """A certificate and its key may be made again while the pair is
        incomplete; once both are there they never change, and the two
        leaf certificates are the CA's."""
        t, ca = self.t, os.path.join(self.state, "ca")
        complete = []
        for pair in ("ca", "web", "control"):
            paths = [os.path.join(ca, pair + ext) for ext in (".crt", ".key")]
            if all(os.path.exists(p) for p in paths):
                complete.append(pair)
                for p in paths:
                    content = read(p)
                    t.assertEqual(self.fixed.setdefault(p, content), content, "%s changed" % p)
        leaves = [os.path.join(ca, p + ".crt") for p in complete if p != "ca"]
        if leaves:
            t.assertIn("ca", complete, "leaf certificates without a CA")
            r = subprocess.run(["openssl", "verify", "-CAfile", os.path.join(ca, "ca.crt"), *leaves],
                               capture_output=True, text=True)
            t.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def left_over(self):
        """Temporary files in the state directory and its two folders."""
        found = []
        for sub in ("", "ca", "peers"):
            d = os.path.join(self.state, sub)
            if os.path.isdir(d):
                found += [os.path.join(sub, n) for n in os.listdir(d) if TEMP_NAME.match(n)]
        return found

    def servers(self):
        path = os.path.join(self.state, "servers.json")
        if not os.path.exists(path):
            return set()
        servers = json.loads(read(path))
        return {s["name"] for s in (servers["servers"] if isinstance(servers, dict) else servers)}

    def password(self):
        path = os.path.join(self.state, "password")
        return read(path) if os.path.exists(path) else ""


class StateCrashTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rng = random.Random(int(os.environ.get("QV_CRASH_SEED", time.time())))
        cls.root = tempfile.mkdtemp(prefix="qvcrash")
        cls.sims = [Sim("crash%d" % i, "127.0.0.%d" % (2 + i)) for i in range(3)]
        cls.agents_ca = {s.admin_call("GET", "/admin/info")[1]["ca_pem"] for s in cls.sims}

    @classmethod
    def tearDownClass(cls):
        for s in cls.sims:
            s.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def start(self, state):
        console = Console(state)
        if not console.url.startswith("http://"):
            self.fail("the console did not start: %s" % console.stop()[1])
        # What a kill left half-written is gone once the console has started.
        self.assertEqual(StateFiles(self, state).left_over(), [], "temporary files after a start")
        return console

    def test_first_start_and_first_password(self):
        kills = 0
        for i in range(FRESH_KILLS + SETUP_KILLS):
            state = os.path.join(self.root, "fresh%d" % i)
            files = StateFiles(self, state)
            if i < FRESH_KILLS:
                # Killed while it creates its CA, certificates and WireGuard key.
                proc = spawn(state)
                time.sleep(self.rng.uniform(0, 0.04))
                proc.kill()
                proc.wait()
                kills += 1
                if os.path.isdir(state):
                    files.check(self.agents_ca)
                console = self.start(state)
            else:
                # Killed while the first password is hashed and written.
                console = self.start(state)
                files.check(self.agents_ca)
                sender = threading.Thread(target=send, args=(Session.__new__(Session), None, console.url))
                sender.start()
                time.sleep(self.rng.uniform(0.2, 0.9))
                kill(console)
                sender.join()
                kills += 1
                files.check(self.agents_ca)
                had = files.password()
                console = self.start(state)
                # The file decides: set means the password logs in, unset means setup is still open.
                if had:
                    Session(console, PASSWORDS[0])
                else:
                    self.assertTrue(console.get("/console/api/state")[1]["setup_needed"])
            files.check(self.agents_ca)
            console.stop()
            shutil.rmtree(state)
        print("\n%d kills at first start or first password; every file old or new" % kills, file=sys.stderr)

    def test_a_kill_at_each_write_of_a_first_start(self):
        """strace kills the first start at its Nth write, for every N until
        the console comes up: the moments that random kills seldom hit, such
        as a key file created but not yet written."""
        for n in range(1, 500):
            state = os.path.join(self.root, "swept%d" % n)
            proc = subprocess.Popen(
                ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
                 "-e", "inject=write:signal=KILL:when=%d" % n,
                 DESKTOP, "serve", "--listen", "127.0.0.1:0", "--state", state],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
            came_up = proc.stdout.readline().startswith("http://")
            if came_up:
                os.killpg(proc.pid, signal.SIGKILL)  # strace and the console it runs
            proc.wait()
            proc.stdout.close()
            if came_up:
                break
            files = StateFiles(self, state)
            if os.path.isdir(state):
                files.check(self.agents_ca)
            self.start(state).stop()
            files.check(self.agents_ca)
            shutil.rmtree(state)
        self.assertTrue(came_up)
        print("\nkilled at each of the first %d writes of a first start; every file old or new" % (n - 1),
              file=sys.stderr)

    def test_servers_and_password_changes(self):
        state = os.path.join(self.root, "busy")
        files = StateFiles(self, state)
        console = self.start(state)
        password = PASSWORDS[0]
        s = Session(console, password)
        # How long an add takes here: kills fall anywhere within it.
        began = time.time()
        status, body, _ = s.api("POST", "/console/api/servers", {"code": self.sims[0].console_code()})
        self.assertEqual(status, 200, body)
        add_s = time.time() - began
        registered = {"crash0"}
        kills, moved = 0, {"add": 0, "remove": 0, "password": 0}
        plan = ["server"] * SERVER_KILLS + ["password"] * PASSWORD_KILLS
        self.rng.shuffle(plan)
        for what in plan:
            if what == "server":
                sim = self.rng.choice(self.sims)
                if sim.name in registered:
                    op, call = "remove", ("DELETE", "/console/api/servers/" + sim.name, None)
                else:
                    op, call = "add", ("POST", "/console/api/servers", {"code": sim.console_code()})
                delay = self.rng.uniform(0, add_s * 1.3) if op == "add" else self.rng.uniform(0, 0.004)
                expect_new = registered ^ {sim.name}
            else:
                op = "password"
                new = PASSWORDS[1] if password == PASSWORDS[0] else PASSWORDS[0]
                call = ("POST", "/console/api/password", {"old": password, "new": new})
                delay = self.rng.uniform(0.5, 1.4)  # around the write after two bcrypt runs
            before = files.password()
            sender = threading.Thread(target=send, args=(s, call))
            sender.start()
            time.sleep(delay)
            kill(console)
            sender.join()
            kills += 1
            files.check(self.agents_ca)
            console = self.start(state)
            if op == "password":
                after = files.password()
                if after != before:
                    password, moved["password"] = new, moved["password"] + 1
                s = Session(console, password)
            else:
                s = Session(console, password)
                now = files.servers()
                self.assertIn(now, (registered, expect_new), op)
                if now != registered:
                    moved[op] += 1
                registered = now
            # The running console holds what the file holds.
            status, body, _ = s.api("GET", "/console/api/overview")
            self.assertEqual(status, 200, body)
            self.assertEqual({x["name"] for x in body["servers"]}, registered)
        console.stop()
        files.check(self.agents_ca)
        print("\n%d kills while servers were added or removed and the password changed; done before the kill: %s;"
              " temporary files seen: %s" % (kills, moved, sorted(files.temp_left) or "none"), file=sys.stderr)

    def test_event_log_survives_kills_while_it_is_written(self):
        state = os.path.join(self.root, "events")
        console = self.start(state)
        s = Session(console, PASSWORDS[0])
        # A log of some size, so that a write takes a moment.
        for _ in range(200):
            status, body, _ = s.api("POST", "/console/api/alerts/test", {})
            self.assertEqual(status, 200, body)
        path = os.path.join(state, "events.json")

        def saved():
            try:
                return len(json.loads(read(path))["events"])
            except (OSError, ValueError):
                return 0

        # The log is written after the answers, each write flushed: let it catch up.
        self.assertTrue(wait_for(lambda: saved() == 200, 60), saved())
        count, grew = 200, 0
        for _ in range(EVENT_KILLS):
            sender = threading.Thread(target=send, args=(s, ("POST", "/console/api/alerts/test", {})))
            sender.start()
            time.sleep(self.rng.uniform(0, 0.02))
            kill(console)
            sender.join()
            log = json.loads(read(path))  # whole: the old log or the new one
            n = len(log["events"])
            self.assertIn(n, (count, count + 1))
            self.assertEqual([e["seq"] for e in log["events"]], list(range(1, n + 1)))
            grew += n - count
            count = n
            self.assertFalse(os.path.exists(path + ".bad"), "the log was found damaged")
            self.assertTrue(all(n in STATE_NAMES or TEMP_NAME.match(n) for n in os.listdir(state)), os.listdir(state))
            console = self.start(state)
            s = Session(console, PASSWORDS[0])
            status, body, _ = s.api("GET", "/console/api/events")
            self.assertEqual((status, body["total"]), (200, count), body)
        console.stop()
        print("\n%d kills while the event log was written; %d of the events were kept" % (EVENT_KILLS, grew),
              file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
