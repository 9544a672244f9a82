"""Adding a server under a name the console already has. The code is the
credential: only the agent that printed it can answer the pinned exchange, so
a new code of that name re-pairs the server (an agent reinstalled with a new
authority and key, or moved to another address): its record and trusted
authority are replaced, and the old agent is no longer trusted. Runs in a
private network namespace (see CMakeLists.txt)."""
import os
import unittest

from qvproc import ConsoleCase, Sim


class ReaddServer(ConsoleCase):
    def test_a_new_code_of_a_stored_name_replaces_its_record_and_authority(self):
        old = self.start_sim("db1", "127.0.0.2")
        first = self.add_by_code(old)
        ca_path = os.path.join(self.state, "peers", "db1.ca.crt")
        with open(ca_path) as f:
            old_ca = f.read()

        # The same name, reinstalled elsewhere: a new authority, key and address.
        new = Sim("db1", "127.0.0.3")
        try:
            second = self.add_by_code(new)
            self.assertEqual(second["name"], "db1")
            self.assertNotEqual(second["tunnel"]["tunnel_ip"], first["tunnel"]["tunnel_ip"])
            self.assertEqual(second["addr"], new.info["pairing_addr"])
            with open(ca_path) as f:
                self.assertNotEqual(f.read(), old_ca, "the new authority replaced the old one")
            _, ov, _ = self.s.api("GET", "/console/api/overview")
            self.assertEqual([x["name"] for x in ov["servers"]], ["db1"])
            self.assertTrue(ov["servers"][0]["reachable"], ov)
            status, about, _ = self.s.api("GET", "/s/db1/api/v1/about")
            self.assertEqual((status, about.get("tunnel_ip")), (200, new.info["tunnel_ip"]), about)
        finally:
            new.stop()


if __name__ == "__main__":
    unittest.main()
