"""Two agents whose keys give the same tunnel address: the second is refused
when added, and a stored pair of them (written by an older version) does not
let one shadow the other after a restart. Runs in a private network namespace
(see CMakeLists.txt), so the console's probes of its own addresses stay here."""
import json
import os
import shutil
import tempfile
import unittest

from qvproc import Console, Session, Sim, server_view

# Seeds of the stand-in agent's WireGuard key: two different keys whose
# derived tunnel addresses are both 10.77.74.75.
SEED_A, SEED_B = "130", "549"


def collision_text(name, other, ip):
    return ("tunnel address collision: %s and %s both have %s "
            "(regenerate the WireGuard key on one of them)" % (name, other, ip))


class TunnelCollision(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db1 = Sim("db1", "127.0.0.2", ["--wg-seed", SEED_A])
        cls.db2 = Sim("db2", "127.0.0.3", ["--wg-seed", SEED_B])
        cls.ip = cls.db1.info["tunnel_ip"]

    @classmethod
    def tearDownClass(cls):
        cls.db1.stop()
        cls.db2.stop()

    def setUp(self):
        self.state = tempfile.mkdtemp(prefix="qvstate")
        self.console = Console(self.state)
        self.s = Session(self.console)

    def tearDown(self):
        if self.console:
            self.console.stop()
        shutil.rmtree(self.state, ignore_errors=True)

    def add(self, sim):
        return self.s.api("POST", "/console/api/servers", {"code": sim.console_code()})

    def test_seeds_give_one_address_from_two_keys(self):
        self.assertEqual(self.db2.info["tunnel_ip"], self.ip)
        keys = {sim.admin_call("GET", "/admin/info")[1]["advert"]["wg_public_key"] for sim in (self.db1, self.db2)}
        self.assertEqual(len(keys), 2, keys)

    def test_second_server_on_the_address_is_refused_and_the_first_keeps_working(self):
        status, body, _ = self.add(self.db1)
        self.assertEqual(status, 200, body)
        with open(os.path.join(self.state, "servers.json"), "rb") as f:
            stored = f.read()

        status, body, _ = self.add(self.db2)
        self.assertEqual(status, 502, body)
        self.assertEqual(body["error"], collision_text("db2", "db1", self.ip))
        self.assertEqual(body["server"]["name"], "")

        with open(os.path.join(self.state, "servers.json"), "rb") as f:
            self.assertEqual(f.read(), stored, "the registry is untouched")
        self.assertFalse(os.path.exists(os.path.join(self.state, "peers", "db2.ca.crt")), "no authority stored")
        _, ov, _ = self.s.api("GET", "/console/api/overview")
        self.assertEqual([x["name"] for x in ov["servers"]], ["db1"])
        self.assertTrue(server_view(ov, "db1")["reachable"], ov)
        status, about, _ = self.s.api("GET", "/s/db1/api/v1/about")
        self.assertEqual(status, 200, about)

    def test_stored_collision_warns_at_start_and_reports_the_second(self):
        status, body, _ = self.add(self.db1)
        self.assertEqual(status, 200, body)
        # An older version stored db2 beside db1 with the same address.
        path = os.path.join(self.state, "servers.json")
        with open(path) as f:
            recs = json.load(f)
        twin = dict(recs[0], name="db2", addr=self.db2.info["pairing_addr"],
                    tunnel=self.db2.admin_call("GET", "/admin/info")[1]["advert"])
        with open(path, "w") as f:
            json.dump(recs + [twin], f, indent=2)
        rc, err = self.console.stop()
        self.assertEqual(rc, 0, err)

        self.console = Console(self.state)
        self.s = Session(self.console)
        _, ov, _ = self.s.api("GET", "/console/api/overview")
        self.assertTrue(server_view(ov, "db1")["reachable"], ov)
        db2 = server_view(ov, "db2")
        self.assertFalse(db2["reachable"], ov)
        self.assertEqual(db2["error"], collision_text("db2", "db1", self.ip))
        status, about, _ = self.s.api("GET", "/s/db1/api/v1/about")
        self.assertEqual(status, 200, about)
        self.assertEqual(about["name"], "db1")

        rc, err = self.console.stop()
        self.console = None
        self.assertEqual(rc, 0, err)
        warnings = [l for l in err.splitlines() if 'msg="restore server failed"' in l]
        self.assertEqual(len(warnings), 1, err)
        self.assertIn("level=WARN", warnings[0])
        self.assertIn("server=db2", warnings[0])
        self.assertIn('err="%s"' % collision_text("db2", "db1", self.ip), warnings[0])


if __name__ == "__main__":
    unittest.main()
