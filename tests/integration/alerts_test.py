"""Alerts against real processes: a console with two stand-in agents whose
pair is staged to break and recover and one of which is stopped (SIGSTOP)
and started again. The event log, a command (a script of this test) and a
webhook receiver on loopback each get the same events, in order, once. A
hostile verdict reaches them as plain text and runs nothing; a command that
hangs is killed at its limit and the next event still goes out. Runs in a
private network namespace (see CMakeLists.txt)."""
import http.server
import json
import os
import signal
import stat
import tempfile
import threading
import time
import unittest

from qvproc import ConsoleCase, wait_for

HOSTILE = "<b>broken</b>\n$(touch /tmp/qv-alerts-pwned); `touch /tmp/qv-alerts-pwned2` ' \" &amp;"
SECRET = "s3cr3t-token"

SCRIPT = """#!/bin/sh
# Writes what it receives, one JSON line per event, and hangs when told to.
out="$(dirname "$0")"
if [ -e "$out/hang" ] && [ "$QV_EVENT_KIND" = test ]; then rm -f "$out/hang"; sleep 60; fi
line="$(cat)"
printf '%s\\n' "$line" >> "$out/received.jsonl"
printf '%s|%s|%s|%s\\n' "$QV_EVENT_KIND" "$QV_EVENT_SERVER" "$QV_EVENT_PAIR" "$QV_EVENT_STATE" >> "$out/env.txt"
echo "handled $QV_EVENT_KIND" >&2
"""


class Receiver(http.server.BaseHTTPRequestHandler):
    got = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        Receiver.got.append((self.path, self.headers.get("Content-Type"), json.loads(body)))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class Alerts(ConsoleCase):
    tmp = tempfile.mkdtemp(prefix="qv-alert-cmd")
    script = os.path.join(tmp, "on-event")
    console_args = ["--on-event", script]

    @classmethod
    def setUpClass(cls):
        with open(cls.script, "w") as f:
            f.write(SCRIPT)
        os.chmod(cls.script, stat.S_IRWXU)
        cls.hook = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Receiver)
        threading.Thread(target=cls.hook.serve_forever, daemon=True).start()
        super().setUpClass()
        try:
            cls.start_sim("db1", "127.0.0.2", ["--role", "master"])
            cls.start_sim("db2", "127.0.0.3", ["--role", "replica"])
            for sim in cls.sims.values():
                cls.add_by_code(sim)
            status, body, _ = cls.s.api("POST", "/console/api/pair", {"source": "db1", "target": "db2"})
            assert status == 200, body
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for sim in cls.sims.values():
            if sim.proc.poll() is None:
                os.kill(sim.proc.pid, signal.SIGCONT)
        super().tearDownClass()
        cls.hook.shutdown()

    def events(self):
        status, body, _ = self.s.api("GET", "/console/api/events?limit=1000")
        self.assertEqual(status, 200, body)
        return list(reversed(body["events"]))

    def wait_event(self, kind, timeout=60):
        found = []

        def seen():
            found[:] = [e for e in self.events() if e["kind"] == kind]
            return bool(found)
        self.assertTrue(wait_for(seen, timeout, 0.5), (kind, self.events()))
        return found[0]

    def received(self):
        try:
            with open(os.path.join(self.tmp, "received.jsonl")) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def test_1_settings_refuse_bad_values(self):
        cases = [
            ({"interval_s": 5}, "The interval must be a whole number of seconds from 10 to 600."),
            ({"webhook": "http://example.com/x"},
             "The webhook must be an https address; plain http is allowed only to this computer."),
            ({"command": "rm -rf /"}, "The command must be the full path of a program, starting with /."),
            ({"kinds": {"nope": True}}, "Unknown kind of event: nope."),
        ]
        _, before, _ = self.s.api("GET", "/console/api/alerts")
        for body, want in cases:
            status, answer, _ = self.s.api("POST", "/console/api/alerts", body)
            self.assertEqual((status, answer), (400, {"error": want}), body)
        _, after, _ = self.s.api("GET", "/console/api/alerts")
        self.assertEqual(before, after)
        self.assertEqual(after["command_option"], self.script)
        # Guarded like the overview.
        self.s.cookie, cookie = "", self.s.cookie
        try:
            status, _, _ = self.s.api("GET", "/console/api/events")
            self.assertEqual(status, 401)
        finally:
            self.s.cookie = cookie

    def test_2_breaks_and_outages_reach_every_channel_once(self):
        port = self.hook.server_address[1]
        url = "http://127.0.0.1:%d/hook/%s?token=%s" % (port, SECRET, SECRET)
        status, answer, _ = self.s.api("POST", "/console/api/alerts", {"interval_s": 10, "webhook": url})
        self.assertEqual(status, 200, answer)
        self.assertEqual(answer["interval_s"], 10)

        # The pair breaks with a hostile verdict, then recovers.
        for name in ("db1", "db2"):
            self.sims[name].admin_call("PUT", "/admin/replication", {"state": "crit", "verdict": HOSTILE})
        worse = self.wait_event("pair_worse")
        self.assertEqual((worse["master"], worse["replica"], worse["state"]), ("db1", "db2", "crit"))
        self.assertEqual(worse["detail"], HOSTILE)
        self.assertEqual(worse["link"], "/s/db2/#/pair/db1/db2")
        for name in ("db1", "db2"):
            self.sims[name].admin_call("PUT", "/admin/replication", {"state": "ok"})
        self.wait_event("pair_recovered")

        # db2 stops (its process is frozen) and starts again.
        os.kill(self.sims["db2"].proc.pid, signal.SIGSTOP)
        try:
            down = self.wait_event("server_down")
        finally:
            os.kill(self.sims["db2"].proc.pid, signal.SIGCONT)
        self.assertEqual((down["server"], down["text"]), ("db2", "db2 stopped answering"))
        self.wait_event("server_up")
        for name in ("db1", "db2"):
            self.sims[name].admin_call("DELETE", "/admin/replication")

        kinds = [e["kind"] for e in self.events()]
        self.assertEqual(kinds, ["pair_worse", "pair_recovered", "server_down", "server_up"])
        logged = [(e["seq"], e["kind"]) for e in self.events()]
        # The command and the webhook got each of them once, in order.
        self.assertTrue(wait_for(lambda: len(self.received()) >= 4 and len(Receiver.got) >= 4, 30))
        self.assertEqual([(e["seq"], e["kind"]) for e in self.received()], logged)
        self.assertEqual([(b["seq"], b["kind"]) for _, _, b in Receiver.got], logged)
        self.assertEqual(self.received()[0]["detail"], HOSTILE)
        self.assertEqual(Receiver.got[0][2]["detail"], HOSTILE)
        self.assertEqual(Receiver.got[0][1], "application/json")
        with open(os.path.join(self.tmp, "env.txt")) as f:
            env = f.read().splitlines()
        self.assertEqual(env[0], "pair_worse||db1>db2|crit")
        self.assertEqual(env[2], "server_down|db2||down")
        self.assertFalse(os.path.exists("/tmp/qv-alerts-pwned"))
        self.assertFalse(os.path.exists("/tmp/qv-alerts-pwned2"))

        # Seen marks are kept; the log's secrets stay out of the log file.
        status, answer, _ = self.s.api("POST", "/console/api/events/seen", {"seq": logged[1][0]})
        self.assertEqual((status, answer["unseen"]), (200, 2))
        status, answer, _ = self.s.api("GET", "/console/api/events")
        self.assertEqual(answer["unseen"], 2)
        with open(os.path.join(self.state, "events.json")) as f:
            self.assertEqual([e["seq"] for e in json.load(f)["events"]], [s for s, _ in logged])

    def test_3_hanging_command_is_killed_and_the_next_event_goes_out(self):
        open(os.path.join(self.tmp, "hang"), "w").close()
        start = time.time()
        status, answer, _ = self.s.api("POST", "/console/api/alerts/test", {})
        self.assertEqual(status, 200, answer)
        results = {r["channel"]: r for r in answer["results"]}
        self.assertEqual(results["command"]["text"], "killed at the time limit")
        self.assertFalse(results["command"]["ok"])
        self.assertTrue(results["webhook"]["ok"], results)
        self.assertGreaterEqual(time.time() - start, 9)
        before = len(self.received())
        status, answer, _ = self.s.api("POST", "/console/api/alerts/test", {})
        results = {r["channel"]: r for r in answer["results"]}
        self.assertEqual(results["command"], {"channel": "command", "ok": True,
                                              "text": "exit status 0: handled test"})
        self.assertEqual(results["log"]["ok"], True)
        self.assertEqual(len(self.received()), before + 1)
        self.assertEqual(self.received()[-1]["kind"], "test")

    def test_4_log_names_the_webhook_without_its_secrets(self):
        rc, err = self.console.stop()
        type(self).console.stop = lambda *a, **k: (0, "")
        self.assertIn("webhook delivered", err)
        self.assertIn("to=http://127.0.0.1:%d " % self.hook.server_address[1], err)
        self.assertIn("event command killed at its time limit", err)
        self.assertNotIn(SECRET, err)
        for root, _, files in os.walk(self.state):
            for name in files:
                if name != "alerts.json":
                    with open(os.path.join(root, name), "rb") as f:
                        self.assertNotIn(SECRET.encode(), f.read(), name)

if __name__ == "__main__":
    unittest.main()
