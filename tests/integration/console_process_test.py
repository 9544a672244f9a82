"""The console program as users and scripts run it: one per state directory,
the password command on a terminal and through a pipe, graceful stops."""
import http.client
import os
import pty
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from qvproc import DESKTOP, Console, wait_for


class TwoConsoles(unittest.TestCase):
    def test_second_console_on_one_directory_is_refused_until_the_first_ends(self):
        state = tempfile.mkdtemp(prefix="qvstate")
        first = Console(state)
        self.assertTrue(first.url.startswith("http://localhost:"), first.url)
        second = subprocess.run([DESKTOP, "serve", "--listen", "127.0.0.1:0", "--state", state],
                                capture_output=True, text=True, timeout=30)
        self.assertNotEqual(second.returncode, 0)
        self.assertIn("another Quorvantis console already uses " + state, second.stderr)
        rc, err = first.stop()
        self.assertEqual(rc, 0, err)
        third = Console(state)
        self.assertTrue(third.url.startswith("http://localhost:"))
        status, body = third.get("/console/api/state")
        self.assertEqual(status, 200)
        self.assertEqual(body["product"], "Quorvantis")
        self.assertEqual(third.stop()[0], 0)
        shutil.rmtree(state)


class GracefulStop(unittest.TestCase):
    def test_request_in_progress_finishes_and_listener_closes(self):
        state = tempfile.mkdtemp(prefix="qvstate")
        c = Console(state)
        port = int(c.url.rstrip("/").rsplit(":", 1)[1])
        # A login with a wrong password is still in progress at the signal.
        result = {}

        def slow_login():
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            conn.request("POST", "/console/api/login", body='{"password":"wrong password"}',
                         headers={"X-QV": "1", "Host": "localhost"})
            resp = conn.getresponse()
            result["status"] = resp.status
            conn.close()

        def cpu_ticks():
            with open("/proc/%d/stat" % c.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])  # utime + stime

        # With a password set, a wrong one costs a bcrypt comparison.
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        conn.request("POST", "/console/api/setup", body='{"password":"the right password"}',
                     headers={"X-QV": "1", "Host": "localhost"})
        self.assertEqual(conn.getresponse().status, 200)
        conn.close()
        idle = cpu_ticks()
        t = threading.Thread(target=slow_login)
        t.start()
        # The signal goes once the login is under way: the console is busy hashing.
        self.assertTrue(wait_for(lambda: cpu_ticks() >= idle + 3, 10, 0.01), "the login never started")
        c.proc.send_signal(signal.SIGTERM)
        t.join(10)
        rc, err = c.stop()
        self.assertEqual(rc, 0, err)
        self.assertEqual(result.get("status"), 401)
        with self.assertRaises(OSError):
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
            conn.request("GET", "/console/api/state")
            conn.getresponse()
        shutil.rmtree(state)


class PasswordCommand(unittest.TestCase):
    def setUp(self):
        self.state = tempfile.mkdtemp(prefix="qvstate")
        with open(os.path.join(self.state, "servers.json"), "w") as f:
            f.write("[]")

    def tearDown(self):
        shutil.rmtree(self.state)

    def run_piped(self, text, state=None):
        return subprocess.run([DESKTOP, "console-password", "--state", state or self.state],
                              input=text, capture_output=True, text=True, timeout=30)

    def test_through_a_pipe(self):
        r = self.run_piped("piped-password\npiped-password\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("New console password (at least 10 characters): Repeat it: Saved. Everyone is logged out",
                      r.stdout)
        content = open(os.path.join(self.state, "password")).read()
        self.assertTrue(content.startswith("$2a$12$") and content.endswith("\n"), content)
        self.assertEqual(os.stat(os.path.join(self.state, "password")).st_mode & 0o777, 0o600)

    def test_pipe_errors(self):
        cases = [
            ("differ", "first-password\nsecond-password\n", "The passwords differ."),
            ("short", "short\nshort\n", "use at least 10 characters"),
            ("two words", "two words\ntwo words\n", "expected newline"),
            ("empty line", "\n", "unexpected newline"),
        ]
        for name, text, want in cases:
            with self.subTest(name):
                r = self.run_piped(text)
                self.assertEqual(r.returncode, 1)
                self.assertIn(want, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.state, "password")))

    def test_no_console_files(self):
        empty = tempfile.mkdtemp(prefix="qvempty")
        r = self.run_piped("never asked\n", state=empty)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertEqual(r.stderr, "No console keeps its files in %s. Run this as the user the console runs as "
                                   "(with sudo when it runs as root), or name its directory with --state.\n" % empty)
        shutil.rmtree(empty)

    def test_usage_and_bad_flags(self):
        r = subprocess.run([DESKTOP, "console-password", "--help"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0)
        self.assertIn("the console's directory for keys, servers and the password", r.stdout)
        self.assertEqual(r.stderr, "")
        r = subprocess.run([DESKTOP, "console-password", "--nope"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 2)
        self.assertIn("flag provided but not defined: -nope", r.stderr)

    def test_on_a_terminal_echo_is_off(self):
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(DESKTOP, [DESKTOP, "console-password", "--state", self.state])
        out = b""

        def read_until(marker, limit=20.0):
            nonlocal out
            end = time.time() + limit
            while marker not in out and time.time() < end:
                ready, _, _ = select.select([fd], [], [], 0.2)
                if not ready:
                    continue
                try:
                    chunk = os.read(fd, 1024)
                except OSError:
                    break
                if not chunk:
                    break
                out += chunk

        # Typed the moment each prompt shows: echo is off by then.
        read_until(b"characters): ")
        os.write(fd, b"terminal secret\n")
        read_until(b"Repeat it: ")
        os.write(fd, b"terminal secret\n")
        read_until(b"as they were.")
        end = time.time() + 20
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done or time.time() > end:
                break
            time.sleep(0.05)
        if not done:
            os.kill(pid, signal.SIGKILL)
            _, status = os.waitpid(pid, 0)
        os.close(fd)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, out)
        self.assertNotIn(b"terminal secret", out, "the typed password is not echoed")
        self.assertIn(b"Saved.", out)

    def test_running_console_logs_everyone_out(self):
        c = Console(self.state)
        port = int(c.url.rstrip("/").rsplit(":", 1)[1])
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        conn.request("POST", "/console/api/setup", body='{"password":"first password"}',
                     headers={"X-QV": "1", "Host": "localhost"})
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        cookie = resp.getheader("Set-Cookie").split(";")[0]
        resp.read()
        _, state = c.get("/console/api/state", {"Cookie": cookie})
        self.assertTrue(state["logged_in"])
        r = self.run_piped("second-password\nsecond-password\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        _, state = c.get("/console/api/state", {"Cookie": cookie})
        self.assertFalse(state["logged_in"])
        self.assertFalse(state["setup_needed"])
        self.assertEqual(open(os.path.join(self.state, "servers.json")).read(), "[]")
        self.assertEqual(c.stop()[0], 0)


if __name__ == "__main__":
    unittest.main()
