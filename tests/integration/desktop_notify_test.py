"""Desktop notifications of the window, under a private X server with a
session bus and a real notification daemon (dunst): a staged broken pair
shows a notification whose summary and body are read off the bus with
dbus-monitor, the body's markup written as text; its default action brings
the window to that pair's dashboard. Without a notification service the
console logs one line and carries on."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import desktop_window_test as dw
from qvproc import DESKTOP, Session, Sim, wait_for

HOSTILE = "<b>stopped</b> & 'quoted' \"text\""
PASSWORD = "integration password"
ESCAPED = "&lt;b&gt;stopped&lt;/b&gt; &amp; &#39;quoted&#39; &quot;text&quot;"


def setUpModule():
    for tool in ("dunst", "dbus-daemon", "dbus-monitor", "dunstctl", "tesseract"):
        if not shutil.which(tool):
            raise unittest.SkipTest("needs " + tool)
    dw.setUpModule()


def tearDownModule():
    dw.tearDownModule()


class Url:
    def __init__(self, url):
        self.url = url


class DesktopNotifications(unittest.TestCase):
    def setUp(self):
        if not dw.private_network and not dw.port_free(8480):
            self.skipTest("port 8480 is in use on this machine and no private network could be made")
        self.home = dw.make_home()
        self.addCleanup(shutil.rmtree, self.home, True)
        self.procs = []
        self.addCleanup(self.stop_all)

    def stop_all(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
                p.wait()

    def start(self, args, env, **kw):
        p = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, **dw.as_user(), **kw)
        self.procs.append(p)
        return p

    def session_bus(self, env):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        self.assertTrue(address, "no session bus")
        return dict(env, DBUS_SESSION_BUS_ADDRESS=address)

    def desktop(self, env):
        err = tempfile.TemporaryFile()
        self.addCleanup(err.close)
        p = self.start([DESKTOP], env, stdout=subprocess.DEVNULL, stderr=err)
        ok = wait_for(lambda: any("msg=\"console ready\"" in l for l in dw.log_lines(self.home)), 60)
        err.seek(0)
        self.assertTrue(ok, err.read().decode(errors="replace"))
        return p

    def test_broken_pair_notifies_and_its_action_opens_the_dashboard(self):
        env = self.session_bus(dw.user_env(self.home))
        mon_path = os.path.join(self.home, "monitor.log")
        mon = open(mon_path, "w")
        self.addCleanup(mon.close)
        self.start(["dbus-monitor", "--session", "interface='org.freedesktop.Notifications',member='Notify'"], env,
                   stdout=mon, stderr=subprocess.DEVNULL)
        self.start(["dunst"], env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        before = dw.windows()
        self.desktop(env)
        wid = dw.new_window(before)
        self.assertIsNotNone(wid, "no window appeared")
        # The password is set in the window, as a user would, so that the
        # window itself is logged in when the notification opens a dashboard.
        def setup_needed():
            with dw.urllib.request.urlopen("http://127.0.0.1:8480/console/api/state", timeout=5) as r:
                return dw.json.loads(r.read())["setup_needed"]
        shot = os.path.join(self.home, "window.png")
        self.assertTrue(wait_for(lambda: "Set the console password" in dw.ocr_text(dw.ocr_words(wid, shot)), 60, 1),
                        "the window shows no gate")
        dw.x("windowfocus", "--sync", wid)
        for keys in (["type", "--delay", "20", PASSWORD], ["key", "Tab"], ["type", "--delay", "20", PASSWORD],
                     ["key", "Return"]):
            dw.x(*keys)
        self.assertTrue(wait_for(lambda: not setup_needed(), 30), "the window did not set the password")
        s = Session(Url("http://127.0.0.1:8480"), PASSWORD)
        sims = {}
        try:
            for name, addr, role in (("db1", "127.0.0.2", "master"), ("db2", "127.0.0.3", "replica")):
                sims[name] = Sim(name, addr, ["--role", role])
                status, body, _ = s.api("POST", "/console/api/servers", {"code": sims[name].console_code()})
                self.assertEqual(status, 200, body)
            status, body, _ = s.api("POST", "/console/api/pair", {"source": "db1", "target": "db2"})
            self.assertEqual(status, 200, body)
            status, body, _ = s.api("POST", "/console/api/alerts", {"interval_s": 10})
            self.assertEqual(status, 200, body)
            for sim in sims.values():
                sim.admin_call("PUT", "/admin/replication", {"state": "crit", "verdict": HOSTILE})

            def notified():
                with open(mon_path) as f:
                    return "Replication db1 \u2192 db2 is broken" in f.read()
            self.assertTrue(wait_for(notified, 60, 0.5), open(mon_path).read())
            with open(mon_path) as f:
                text = f.read()
            self.assertIn('string "%s"' % ESCAPED, text)
            self.assertIn('string "default"', text)
            self.assertNotIn("<b>stopped</b>", text)

            # Its default action opens the pair on the replica's dashboard,
            # which then asks that agent for its dashboard.
            sims["db2"].admin_call("POST", "/admin/faults", {"scope": "api", "path": "/dashboard", "delay_ms": 1})
            applied = lambda: sims["db2"].admin_call("GET", "/admin/counters")[1]["faults_applied"]
            start = applied()
            subprocess.run(["dunstctl", "action", "0"], env=env, check=True, timeout=20, **dw.as_user())
            self.assertTrue(wait_for(lambda: applied() > start, 60, 0.5),
                            "the window did not open the pair's dashboard")
        finally:
            for sim in sims.values():
                sim.stop()

    def test_without_a_notification_service_one_log_line(self):
        env = dw.user_env(self.home)
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.home, "no-bus")
        before = dw.windows()
        self.desktop(env)
        # Notifications go to the window once it is there.
        self.assertIsNotNone(dw.new_window(before), "no window appeared")
        s = Session(Url("http://127.0.0.1:8480"))
        for _ in range(2):
            status, body, _ = s.api("POST", "/console/api/alerts/test", {})
            self.assertEqual(status, 200, body)
            desktop = [r for r in body["results"] if r["channel"] == "desktop"]
            self.assertEqual(desktop, [{"channel": "desktop", "ok": True, "text": "sent to the desktop"}])
        ok = wait_for(lambda: any("desktop notifications unavailable" in l for l in dw.log_lines(self.home)), 20)
        self.assertTrue(ok, dw.log_lines(self.home))
        time.sleep(1)  # the second event's attempt has run by now (it is queued behind the first)
        lines = [l for l in dw.log_lines(self.home) if "desktop notifications unavailable" in l]
        self.assertEqual(len(lines), 1, lines)
        status, body, _ = s.api("GET", "/console/api/events")
        self.assertEqual([e["kind"] for e in body["events"]], ["test", "test"])


if __name__ == "__main__":
    unittest.main()
