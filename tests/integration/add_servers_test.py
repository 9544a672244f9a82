"""Adding servers by their codes, reaching them through the tunnel or a relay,
the fleet overview, the dashboard proxy and removing servers, against
stand-in agents. Runs in a private network namespace (see CMakeLists.txt), so
the console's probes of its own interface addresses stay on this machine."""
import shutil
import tempfile
import unittest

from qvproc import ConsoleCase, Console, Session, Sim, peak_rss_kib, recode, server_view


class AddServers(ConsoleCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.alpha = cls.start_sim("alpha", "127.0.0.2")
        cls.charlie = cls.start_sim("charlie", "127.0.0.4", ["--no-wg-endpoint"])

    def test_100_bad_codes(self):
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": "not-a-code!"})
        self.assertEqual(status, 400)
        self.assertTrue(body["error"].startswith("this is not a valid code: "), body)
        replication = self.alpha.admin_call("POST", "/admin/token", {"role": "observe"})[1]["token"]
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": replication})
        self.assertEqual(status, 400)
        self.assertEqual(body["error"], "this is a pairing code for replication, not for the console. "
                                        "On the server run: sudo quorvantis console-code")
        status, body, _ = self.s.api("POST", "/console/api/servers", "not an object")
        self.assertEqual((status, body), (400, {"error": "bad request"}))

    def test_200_direct_add_overview_and_proxy(self):
        code = self.alpha.console_code()
        spaced = code[:10] + " \n " + code[10:]  # pasted across lines
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": spaced})
        self.assertEqual(status, 200, body)
        rec = body["server"]
        self.assertEqual(rec["name"], "alpha")
        self.assertNotIn("via", rec)
        self.assertNotIn("lan", rec)
        self.assertEqual(rec["tunnel"]["mode"], "wireguard")

        status, ov, _ = self.s.api("GET", "/console/api/overview")
        self.assertEqual(status, 200)
        self.assertEqual(ov["servers"][0]["name"], "alpha")
        self.assertTrue(ov["servers"][0]["reachable"], ov)
        self.assertEqual(ov["servers"][0]["route"], "tunnel")
        self.assertNotIn("errors", ov["fleet"])
        self.assertTrue(any(n["name"] == "alpha" for n in ov["fleet"]["nodes"]), ov)

        status, about, headers = self.s.api("GET", "/s/alpha/api/v1/about")
        self.assertEqual(status, 200, about)
        self.assertEqual(headers["Cache-Control"], "no-store")
        status, body, _ = self.s.api("GET", "/s/alpha/api/health")
        self.assertEqual((status, body), (404, {"error": "not found"}))
        status, body, _ = self.s.api("GET", "/s/nosuch/api/v1/about")
        self.assertEqual((status, body), (404, {"error": "nosuch is not in this console"}))

    def test_300_unreachable_needs_a_bridge_then_goes_through_the_relay(self):
        # A code whose address cannot be reached stands for a server behind NAT.
        code = recode(self.charlie.console_code(), addr="127.0.0.4:9")
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": code})
        self.assertEqual(status, 409, body)
        self.assertTrue(body["need_bridge"])
        self.assertEqual(body["name"], "charlie")
        self.assertEqual(body["candidates"], ["alpha"])
        self.assertEqual(body["error"], "cannot reach charlie at 127.0.0.4:9, probably behind NAT. "
                                        "It has to connect out to one of your servers once")
        # The bridge: charlie connects out to alpha once.
        token = self.alpha.admin_call("POST", "/admin/token", {"role": "observe"})[1]["token"]
        status, _ = self.charlie.admin_call("POST", "/admin/pair", {"token": token})
        self.assertEqual(status, 200)
        code = recode(self.charlie.console_code(), addr="127.0.0.4:9")
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": code})
        self.assertEqual(status, 200, body)
        self.assertEqual(body["server"]["via"], "alpha")
        self.assertNotIn("tunnel", body["server"])
        status, ov, _ = self.s.api("GET", "/console/api/overview")
        charlie = server_view(ov, "charlie")
        self.assertEqual((charlie["route"], charlie["via"], charlie["reachable"]), ("relay", "alpha", True), ov)

    def test_305_no_advertised_endpoint_uses_the_code_host(self):
        delta = Sim("delta", "127.0.0.5", ["--no-wg-endpoint"])
        try:
            status, body, _ = self.s.api("POST", "/console/api/servers", {"code": delta.console_code()})
            self.assertEqual(status, 200, body)
            rec = body["server"]
            self.assertTrue(rec.get("lan"), rec)
            self.assertTrue(rec["tunnel"]["wg_endpoint"].startswith("127.0.0.5:"), rec)
            self.assertEqual(rec["tunnel"]["wg_endpoint"], "127.0.0.5:%d" % rec["tunnel"]["wg_port"])
            self.assertNotIn("via", rec)
            self.assertEqual(self.s.api("GET", "/s/delta/api/v1/about")[0], 200)
            self.assertEqual(self.s.api("DELETE", "/console/api/servers/delta")[0], 200)
        finally:
            delta.stop()

    def test_310_refused_codes_store_nothing(self):
        import os
        before = self.s.api("GET", "/console/api/overview")[1]["servers"]
        code = self.alpha.console_code()
        tampered = recode(code, leaf_fp="00:" + "11:" * 30 + "22")
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": tampered})
        self.assertEqual(status, 502, body)
        self.assertIn("(possible MITM)", body["error"])
        self.assertEqual(body["server"]["name"], "")
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": code})
        self.assertEqual(status, 200, body)  # the untouched code still works once
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": code})
        self.assertEqual(status, 502, body)
        self.assertIn("pairing code already used", body["error"])
        expired = self.alpha.admin_call("POST", "/admin/console-code", {"ttl_s": -5})[1]["code"]
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": expired})
        self.assertEqual((status, body), (400, {"error": "this is not a valid code: token expired"}))
        after = self.s.api("GET", "/console/api/overview")[1]["servers"]
        self.assertEqual([x["name"] for x in before], [x["name"] for x in after])
        self.assertTrue(os.path.exists(self.state + "/peers/alpha.ca.crt"))

    def test_320_servers_survive_a_restart(self):
        cls = type(self)
        self.assertEqual(cls.console.stop()[0], 0)
        cls.console = Console(cls.state)
        cls.s = Session(cls.console)
        _, ov, _ = cls.s.api("GET", "/console/api/overview")
        reach = {x["name"]: x["reachable"] for x in ov["servers"]}
        self.assertEqual(reach, {"alpha": True, "charlie": True}, ov)

    def test_330_slow_servers_time_out_and_agent_errors_pass_through(self):
        self.alpha.admin_call("POST", "/admin/faults",
                              {"scope": "api", "path": "/peers", "status": 409, "body": '{"error":"busy"}', "times": 1})
        status, body, headers = self.s.api("GET", "/s/alpha/api/v1/peers?since=5")
        self.assertEqual((status, body), (409, {"error": "busy"}))
        self.assertEqual(headers["Cache-Control"], "no-store")
        self.alpha.admin_call("POST", "/admin/faults", {"scope": "api", "path": "/about", "delay_ms": 9000, "times": 2})
        _, ov, _ = self.s.api("GET", "/console/api/overview")
        alpha = server_view(ov, "alpha")
        charlie = server_view(ov, "charlie")
        self.assertEqual((alpha["reachable"], alpha["error"]), (False, "timed out"), ov)
        self.assertNotIn("rtt_ms", alpha)
        self.assertTrue(charlie["reachable"], ov)
        self.alpha.admin_call("DELETE", "/admin/faults")

    def test_340_proxy_passes_only_what_it_should(self):
        import urllib.request
        big = b"{" + b" " * (2 << 20) + b"}"
        req = urllib.request.Request(self.s.base + "/s/alpha/api/v1/echo?x=1&y=2", data=big, method="POST",
                                     headers={"X-QV": "1", "Cookie": self.s.cookie, "Content-Type": "application/json",
                                              "Accept-Language": "pl"})
        with urllib.request.urlopen(req, timeout=60) as r:
            self.assertEqual(r.status, 200)
            self.assertIsNone(r.headers.get("Set-Cookie"))
            self.assertIsNone(r.headers.get("Content-Disposition"))
            self.assertEqual(r.headers.get("Cache-Control"), "no-store")
            import json
            seen = json.loads(r.read())
        self.assertEqual(seen["method"], "POST")
        self.assertEqual(seen["query"], "x=1&y=2")
        self.assertEqual(seen["body_bytes"], 1 << 20, "the body is cut at 1 MiB")
        names = {k.lower() for k in seen["headers"]}
        self.assertIn("content-type", names)
        for private in ("cookie", "accept-language", "x-qv"):
            self.assertNotIn(private, names)

    def test_350_large_answers_stream_in_constant_memory(self):
        import urllib.request

        def peak_kib():
            return peak_rss_kib(self.console.proc.pid)

        before = peak_kib()
        size = 200 << 20
        req = urllib.request.Request(self.s.base + "/s/alpha/api/v1/echo?size=%d" % size,
                                     headers={"Cookie": self.s.cookie})
        got = 0
        with urllib.request.urlopen(req, timeout=240) as r:
            while True:
                chunk = r.read(1 << 20)
                if not chunk:
                    break
                got += len(chunk)
        self.assertEqual(got, size)
        grew = peak_kib() - before
        self.assertLess(grew, 16 << 10, "peak memory grew by %d KiB" % grew)

    def test_400_remove(self):
        status, body, _ = self.s.api("DELETE", "/console/api/servers/nosuch")
        self.assertEqual((status, body), (404, {"error": "no such server"}))
        status, body, _ = self.s.api("DELETE", "/console/api/servers/alpha")
        self.assertEqual(status, 409)
        self.assertTrue(body["error"].endswith(" reaches charlie through this server; remove charlie first"), body)
        self.assertEqual(self.s.api("DELETE", "/console/api/servers/charlie")[0], 200)
        self.assertEqual(self.s.api("DELETE", "/console/api/servers/alpha")[0], 200)
        _, ov, _ = self.s.api("GET", "/console/api/overview")
        self.assertEqual(ov["servers"], [])
        import os
        self.assertTrue(os.path.exists(self.state + "/peers/alpha.ca.crt"), "removal leaves the authority")
        status, body, _ = self.s.api("GET", "/s/alpha/api/v1/about")
        self.assertEqual((status, body), (404, {"error": "alpha is not in this console"}))


if __name__ == "__main__":
    unittest.main()


class HttpsOffLoopback(unittest.TestCase):
    def test_console_on_all_addresses_serves_https_with_its_own_certificate(self):
        import subprocess
        state = tempfile.mkdtemp(prefix="qvstate")
        c = Console(state, listen="0.0.0.0:0")
        try:
            self.assertTrue(c.url.startswith("https://0.0.0.0:"), c.url)
            port = c.url.rstrip("/").rsplit(":", 1)[1]
            r = subprocess.run(["curl", "-s", "--cacert", state + "/ca/ca.crt",
                                "https://localhost:%s/console/api/state" % port],
                               capture_output=True, text=True, timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn('"product":"Quorvantis"', r.stdout)
            r = subprocess.run(["curl", "-s", "https://localhost:%s/console/api/state" % port],
                               capture_output=True, text=True, timeout=30)
            self.assertNotEqual(r.returncode, 0, "without the console's CA the certificate is not trusted")
        finally:
            self.assertEqual(c.stop()[0], 0)
            shutil.rmtree(state)
