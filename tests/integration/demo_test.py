"""The demo of scripts/demo.sh, headless: the fleet it starts is listed by the
console as answering, with its relay, watcher and moving pairs, and Ctrl-C
(SIGINT) leaves no process and no temporary directory behind. Runs in a
private network namespace (see CMakeLists.txt)."""
import os
import queue
import re
import signal
import subprocess
import threading
import time
import types
import unittest

from qvproc import BIN_DIR, Session, stop_process, wait_for

DEMO = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "demo.sh")
SERVERS = ["blog1", "blog2", "crm1", "crm2", "home1", "shop1", "shop2", "watch1", "wiki1", "wiki2"]
PAIRS = {"blog1>blog2", "crm1>crm2", "shop1>home1", "shop1>shop2", "wiki1>wiki2"}


def processes_naming(text):
    """Pids of the processes whose command line contains text."""
    pids = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if text.encode() in f.read():
                    pids.append(int(pid))
        except OSError:
            pass
    return pids


class Demo(unittest.TestCase):
    def test_fleet_comes_up_and_ctrl_c_leaves_nothing_behind(self):
        env = dict(os.environ, QV_DEMO_NO_BUILD="1", QV_BIN_DIR=BIN_DIR)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        proc = subprocess.Popen(["bash", DEMO, "--headless"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, env=env)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line) for line in proc.stdout] + [lines.put(None)],
                         daemon=True).start()
        out = ""
        state = None
        try:
            deadline = time.time() + 60
            while "Ctrl-C" not in out and time.time() < deadline:
                try:
                    line = lines.get(timeout=max(0.1, deadline - time.time()))
                except queue.Empty:
                    break
                if line is None:
                    break
                out += line
            self.assertIn("Ctrl-C", out, out + proc.stderr.read() if proc.poll() is not None else out)
            url = re.search(r"^console: (\S+?)/?$", out, re.M).group(1)
            password = re.search(r"^password: (\S+)$", out, re.M).group(1)
            state = re.search(r"^temporary state: (\S+)$", out, re.M).group(1)
            print("\n" + re.search(r"^fleet up in .*$", out, re.M).group(0))
            self.assertTrue(os.path.isdir(state))
            started = processes_naming(state)
            self.assertEqual(len(started), 1 + len(SERVERS), started)  # the console and every agent

            s = Session(types.SimpleNamespace(url=url), password)
            status, body, _ = s.api("GET", "/console/api/overview")
            self.assertEqual(status, 200, body)
            servers = {x["name"]: x for x in body["servers"]}
            self.assertEqual(sorted(servers), SERVERS)
            for name, server in servers.items():
                self.assertIs(server["reachable"], True, server)
            self.assertEqual((servers["home1"]["route"], servers["home1"]["via"]), ("relay", "shop1"))
            fleet = body["fleet"]
            pairs = {p["id"]: p for p in fleet["pairs"]}
            self.assertEqual(set(pairs), PAIRS)
            self.assertEqual(pairs["wiki1>wiki2"]["state"], "crit")
            self.assertIs(pairs["wiki1>wiki2"]["sql_running"], False)
            self.assertEqual(pairs["shop1>shop2"]["state"], "ok")
            watched = sorted(e["b"] for e in fleet["edges"] if e["a"] == "watch1" and e["kind"] == "observe")
            self.assertEqual(watched, ["crm1", "shop1"])
            # Every tab has something: the replica's site files through the console.
            status, files, _ = s.api("GET", "/s/shop2/api/v1/files")
            self.assertEqual((status, files["role"], len(files["sets"])), (200, "replica", 2), files)
        finally:
            rc = stop_process(proc, signal.SIGINT, 30)
            err = proc.stderr.read()
            proc.stdout.close()
            proc.stderr.close()
        self.assertEqual(rc, 0, err)
        self.assertFalse(os.path.exists(state), state)
        self.assertTrue(wait_for(lambda: not processes_naming(state), timeout=5), processes_naming(state))


if __name__ == "__main__":
    unittest.main()
