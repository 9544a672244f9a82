"""Routes to servers through stand-in agents: a chain of four relays, the
fifth one that is too long, and the fallback relay of a server whose tunnel
went silent. Runs in a private network namespace (see CMakeLists.txt)."""
import unittest

from qvproc import ConsoleCase, Console, Session, add_behind, recode, server_view

TOO_LONG = "relay chain to hop1 is too long"


class RelayRoutes(ConsoleCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        first = cls.start_sim("db00", "127.0.0.2")
        cls.add_by_code(first)
        # hopN is behind NAT and paired only with the one before it.
        prev = first
        for i in range(1, 5):
            hop = cls.start_sim("hop%d" % i, "127.0.1.%d" % (1 + i), ["--no-wg-endpoint"])
            rec = add_behind(cls.s, hop, prev)
            assert rec.get("via") == prev.name, rec
            prev = hop

    def test_10_four_relays(self):
        status, about, _ = self.s.api("GET", "/s/hop4/api/v1/about")
        self.assertEqual(status, 200, about)
        self.assertEqual(about["name"], "hop4")
        status, ov, _ = self.s.api("GET", "/console/api/overview")
        for name, via in (("hop1", "db00"), ("hop2", "hop1"), ("hop3", "hop2"), ("hop4", "hop3")):
            sv = server_view(ov, name)
            self.assertEqual((sv["route"], sv.get("via"), sv["reachable"]), ("relay", via, True), sv)
        self.assertEqual(server_view(ov, "db00")["route"], "tunnel")
        # A large answer streams back over the same chain.
        status, body, _ = self.s.api("GET", "/s/hop4/api/v1/dashboard")
        self.assertEqual(status, 200, body)
        self.assertEqual(body["node"]["name"], "hop4")
        self.assertEqual(len(body["history"]), 1800)

    def test_15_kept_alive_connection_and_the_get_retry(self):
        db00 = self.sims["db00"]
        counters = lambda: db00.admin_call("GET", "/admin/counters")[1]["tunnel_connections"]
        self.assertEqual(self.s.api("GET", "/s/db00/api/v1/about")[0], 200)
        before = counters()
        for _ in range(5):
            self.assertEqual(self.s.api("GET", "/s/db00/api/v1/about")[0], 200)
        self.assertEqual(counters(), before)  # one pooled connection carried them all
        # The agent drops a connection without answering: a GET is sent once
        # more on a new connection; a POST is not, and fails once.
        drop = {"scope": "api", "path": "/echo", "drop": True, "times": 1}
        cases = [("GET", 200), ("POST", 502)]
        for method, status in cases:
            self.assertEqual(db00.admin_call("POST", "/admin/faults", drop)[0], 200)
            got, body, _ = self.s.api(method, "/s/db00/api/v1/echo", {} if method == "POST" else None)
            self.assertEqual(got, status, (method, body))
            if status == 502:
                self.assertTrue(body["error"].startswith("db00 does not answer: "), body)
            got, body, _ = self.s.api(method, "/s/db00/api/v1/echo", {} if method == "POST" else None)
            self.assertEqual((got, body["method"]), (200, method), body)
        db00.admin_call("DELETE", "/admin/faults")

    def test_20_a_fifth_relay_is_too_long(self):
        hop5 = self.start_sim("hop5", "127.0.1.7", ["--no-wg-endpoint"])
        token = self.sims["hop4"].admin_call("POST", "/admin/token", {"role": "observe"})[1]["token"]
        self.assertEqual(hop5.admin_call("POST", "/admin/pair", {"token": token})[0], 200)
        code = hop5.console_code()
        status, body, _ = self.s.api("POST", "/console/api/servers", {"code": recode(code, addr="127.0.1.7:9")})
        # Paired through hop4, which is itself four relays away: stored, but unreachable.
        self.assertEqual(status, 202, body)
        self.assertEqual(body["server"]["via"], "hop4")
        self.assertTrue(body["error"].startswith("added hop5, but cannot talk to it yet: "), body)
        self.assertTrue(body["error"].endswith("via hop4: via hop3: via hop2: via hop1: " + TOO_LONG), body)
        status, ov, _ = self.s.api("GET", "/console/api/overview")
        sv = server_view(ov, "hop5")
        self.assertFalse(sv["reachable"])
        self.assertEqual(sv["error"], "via hop4: via hop3: via hop2: via hop1: " + TOO_LONG)
        status, body, _ = self.s.api("GET", "/s/hop5/api/v1/about")
        self.assertEqual(status, 502, body)
        self.assertTrue(body["error"].startswith("hop5 does not answer: "), body)
        self.assertEqual(self.s.api("DELETE", "/console/api/servers/hop5")[0], 200)

    def test_30_silent_tunnel_falls_back_to_the_relay_only_with_alt_via(self):
        # twin also paired with db00, so the console keeps db00 as its fallback relay.
        twin = self.start_sim("twin", "127.0.0.3")
        token = self.sims["db00"].admin_call("POST", "/admin/token", {"role": "observe"})[1]["token"]
        self.assertEqual(twin.admin_call("POST", "/admin/pair", {"token": token})[0], 200)
        solo = self.start_sim("solo", "127.0.0.4")
        for sim, alt in ((twin, "db00"), (solo, None)):
            status, body, _ = self.s.api("POST", "/console/api/servers", {"code": sim.console_code()})
            self.assertEqual(status, 200, body)
            self.assertNotIn("via", body["server"])
            self.assertEqual(body["server"].get("alt_via"), alt, body)
        for sim in (twin, solo):
            self.assertEqual(sim.admin_call("POST", "/admin/tunnel-down")[0], 200)
        # A restarted console has no open connection and no tunnel session left.
        type(self).console.stop()
        type(self).console = Console(self.state)
        type(self).s = Session(self.console)
        relays = lambda: self.sims["db00"].admin_call("GET", "/admin/counters")[1]["relays"]
        relayed = relays()
        status, ov, _ = self.s.api("GET", "/console/api/overview")
        self.assertEqual(status, 200)
        self.assertTrue(server_view(ov, "twin")["reachable"], server_view(ov, "twin"))
        # Without a fallback the dial waits for the caller's deadline (6 s here).
        self.assertEqual(server_view(ov, "solo")["error"], "timed out", server_view(ov, "solo"))
        self.assertTrue(server_view(ov, "db00")["reachable"])
        self.assertGreater(relays(), relayed, "twin's answer came through its fallback relay")
        status, about, _ = self.s.api("GET", "/s/twin/api/v1/about")
        self.assertEqual((status, about.get("name")), (200, "twin"), about)


if __name__ == "__main__":
    unittest.main()
