"""Pairing two servers of the console for replication, and bridge codes,
against stand-in agents. Runs in a private network namespace (see
CMakeLists.txt), so the console's probes of its own interface addresses stay
on this machine."""
import json
import unittest

from qvproc import ConsoleCase, Sim

BOTH_WAYS = ("the servers could not connect to each other in either direction. At least one of them "
             "needs a public address with UDP 51820 and TCP 9443 open (")


def connected(a, b):
    return "%s connected to %s and they exchanged keys" % (a, b)


def cannot_reach(a, b):
    return "%s cannot reach %s directly (behind NAT or a firewall), trying the other way" % (a, b)


TUNNEL_UP = "The tunnel between them is up"


class PairServers(ConsoleCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for name, addr in (("db1", "127.0.0.2"), ("db2", "127.0.0.3"), ("db3", "127.0.0.5"), ("db4", "127.0.0.6")):
            cls.add_by_code(cls.start_sim(name, addr))

    def fault(self, name, path, status, error, times=1):
        body = {"scope": "api", "path": path, "status": status, "body": json.dumps({"error": error}),
                "times": times}
        code, answer = self.sims[name].admin_call("POST", "/admin/faults", body)
        self.assertEqual(code, 200, answer)

    def clear_faults(self):
        for sim in self.sims.values():
            sim.admin_call("DELETE", "/admin/faults")

    def pair(self, source, target):
        return self.s.api("POST", "/console/api/pair", {"source": source, "target": target})

    def assertSteps(self, body, want):
        self.assertEqual(body["steps"], want, body)
        self.assertEqual([m["tpl"] for m in body["steps_msg"]],
                         ["{a} connected to {b} and they exchanged keys" if t.endswith("exchanged keys") else
                          "{a} cannot reach {b} directly (behind NAT or a firewall), trying the other way"
                          if "cannot reach" in t else
                          "{a} and {b} are already paired for replication" if "already paired" in t else t
                          for t in want])

    def test_1_bad_requests(self):
        cases = [
            ({"source": "db1", "target": "db1"}, 400, "choose two different servers"),
            ({"source": "", "target": "db1"}, 400, "choose two different servers"),
            ({"source": "db1"}, 400, "choose two different servers"),
            ({"source": 1, "target": "db2"}, 400, "choose two different servers"),
            ("not an object", 400, "choose two different servers"),
            ({"source": "nosuch", "target": "other"}, 404, "nosuch is not in this console"),
            ({"source": "db1", "target": "other"}, 404, "other is not in this console"),
        ]
        for body, status, error in cases:
            got = self.s.api("POST", "/console/api/pair", body)
            self.assertEqual((got[0], got[1]), (status, {"error": error}), body)
        # A body past 4096 bytes is not read whole, so it does not decode.
        got = self.s.api("POST", "/console/api/pair", {"source": "db1", "target": "db2", "pad": "x" * 5000})
        self.assertEqual((got[0], got[1]), (400, {"error": "choose two different servers"}))

    def test_2_peer_list_unreadable(self):
        self.fault("db2", "/peers", 503, "agent is restarting")
        status, body, _ = self.pair("db1", "db2")
        self.assertEqual(status, 502, body)
        self.assertEqual(body, {"error": "db2: agent is restarting", "steps": [], "steps_msg": None})

    def test_3_first_direction(self):
        status, body, _ = self.pair("db1", "db2")
        self.assertEqual(status, 200, body)
        self.assertSteps(body, [connected("db2", "db1"), TUNNEL_UP])
        self.assertEqual(body["steps_msg"][0], {"tpl": "{a} connected to {b} and they exchanged keys",
                                                "args": {"a": "db2", "b": "db1"}})
        self.assertEqual(body["steps_msg"][1], {"tpl": TUNNEL_UP})
        self.assertEqual(body["next"], "/s/db2/#/setup/db1/3")

    def test_4_already_paired(self):
        status, body, _ = self.pair("db1", "db2")
        self.assertEqual(status, 200, body)
        self.assertSteps(body, ["db1 and db2 are already paired for replication", TUNNEL_UP])
        self.assertEqual(body["steps_msg"][0]["args"], {"a": "db1", "b": "db2"})

    def test_5_other_direction_after_a_failure(self):
        self.fault("db3", "/pairing/initiate", 502, "dial 127.0.0.2:9443: connection refused")
        status, body, _ = self.pair("db1", "db3")
        self.assertEqual(status, 200, body)
        self.assertSteps(body, [cannot_reach("db3", "db1"), connected("db1", "db3"), TUNNEL_UP])
        self.assertEqual(body["next"], "/s/db3/#/setup/db1/3")

    def test_6_issuer_refusing_a_code_adds_no_step(self):
        self.fault("db2", "/pairing/token", 500, "codes are switched off")
        status, body, _ = self.pair("db2", "db3")
        self.assertEqual(status, 200, body)
        self.assertSteps(body, [connected("db2", "db3"), TUNNEL_UP])

    def test_7_both_directions_failing(self):
        self.fault("db4", "/pairing/initiate", 502, "no way in")
        self.fault("db1", "/pairing/initiate", 502, "no way out")
        try:
            status, body, _ = self.pair("db1", "db4")
        finally:
            self.clear_faults()
        self.assertEqual(status, 502, body)
        self.assertSteps(body, [cannot_reach("db4", "db1"), cannot_reach("db1", "db4")])
        self.assertEqual(body["error"], BOTH_WAYS + "db4: no way in; db1: no way out)")
        self.assertNotIn("next", body)

    def test_8_bridge(self):
        status, body, _ = self.s.api("POST", "/console/api/bridge", {"via": "db1"})
        self.assertEqual(status, 200, body)
        self.assertEqual(sorted(body), ["command", "expires_in", "via"])
        self.assertEqual(body["via"], "db1")
        self.assertTrue(body["command"].startswith("sudo quorvantis pair "), body)
        # Passed through as the agent writes it (its codes live ten minutes).
        own = self.sims["db1"].admin_call("POST", "/admin/token", {"role": "observe", "ttl_s": 600})[1]
        self.assertEqual(body["expires_in"], own["expires_in"])
        # The command's code works: a server behind NAT runs it and connects out to db1.
        nat = Sim("nat1", "127.0.0.7", ["--no-wg-endpoint"])
        try:
            token = body["command"][len("sudo quorvantis pair "):]
            code, answer = nat.admin_call("POST", "/admin/pair", {"token": token})
            self.assertEqual((code, answer.get("peer_name")), (200, "db1"), answer)
        finally:
            nat.stop()

    def test_9_bridge_failures(self):
        cases = [
            ({"via": ""}, 400, "choose a server"),
            ({}, 400, "choose a server"),
            ("[]", 400, "choose a server"),
            # The call's error as it stands, request wrapper included.
            ({"via": "nosuch"}, 502,
             'Post "https://nosuch/control/v1/api/v1/pairing/token": nosuch is not in this console'),
        ]
        for body, status, error in cases:
            got = self.s.api("POST", "/console/api/bridge", body)
            self.assertEqual((got[0], got[1]), (status, {"error": error}), body)
        self.fault("db1", "/pairing/token", 503, "busy")
        got = self.s.api("POST", "/console/api/bridge", {"via": "db1"})
        self.assertEqual((got[0], got[1]), (502, {"error": "db1: busy"}))


if __name__ == "__main__":
    unittest.main()
