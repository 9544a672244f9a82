"""The fleet overview merged from three stand-in agents whose views overlap:
db2 is the master of db1 and of db3, so every pair and every node is reported
by more than one agent. The console asks the agents in the order of their
names, so db1 (a replica) is merged before its master db2, and db3 after it.
Runs in a private network namespace (see CMakeLists.txt), so the console's
probes of its own interface addresses stay on this machine."""
import json
import shutil
import tempfile
import time
import unittest

from qvproc import ConsoleCase, Console, Session

CONSOLE_NAME = "ops-console"
# name -> (address, role, version)
AGENTS = {
    "db1": ("127.0.0.2", "replica", "1.4.1-sim"),
    "db2": ("127.0.0.3", "master", "1.5.0-sim"),
    "db3": ("127.0.0.5", "replica", "1.4.2-sim"),
}
MARIADB = "10.11.6"

SERVER_KEYS = ["name", "route", "addr", "reachable", "version", "rtt_ms"]
FLEET_KEYS = ["self", "nodes", "pairs", "edges", "at"]
OWN_NODE_KEYS = ["name", "role", "version", "mariadb", "timezone", "utc_offset_s", "online", "seen_by"]
PEER_NODE_KEYS = ["name", "role", "timezone", "utc_offset_s", "online", "seen_by"]
PAIR_KEYS = ["id", "master", "replica", "reported_by", "state", "verdict", "verdict_msg", "behind", "lag_s",
             "rtt_ms", "io_running", "sql_running", "errant_count", "peer_online", "bytes_day", "trx_day",
             "spark", "open_problems", "updated"]
# The agents' pairs carry their busiest hour and database unless told otherwise.
DEFAULT_PAIR_KEYS = PAIR_KEYS[:17] + ["peak_ts", "peak_bytes", "top_db"] + PAIR_KEYS[17:]


def now_ms():
    return int(time.time() * 1000)


class FleetOverview(ConsoleCase):
    console_args = ["--name", CONSOLE_NAME]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.addrs = {}
        try:
            for name, (addr, role, version) in AGENTS.items():
                cls.start_sim(name, addr, ["--role", role, "--version", version])
            for name, sim in cls.sims.items():
                cls.addrs[name] = cls.add_by_code(sim)["addr"]
            for target in ("db1", "db3"):
                status, body, _ = cls.s.api("POST", "/console/api/pair", {"source": "db2", "target": target})
                assert status == 200, (target, status, body)
        except BaseException:
            cls.tearDownClass()
            raise

    def setUp(self):
        self.reset()

    # --- helpers -----------------------------------------------------------

    def admin(self, name, method, path, body=None):
        status, answer = self.sims[name].admin_call(method, path, body)
        self.assertEqual(status, 200, (name, method, path, answer))
        return answer

    def reset(self):
        for name in self.sims:
            self.admin(name, "DELETE", "/admin/replication")
            self.admin(name, "DELETE", "/admin/view")
            self.admin(name, "DELETE", "/admin/faults")

    def arrange(self, pairs=None, views=None, no_overview=()):
        """pairs: name -> members every pair of that agent takes; views: name ->
        {"errors", "offline"}; no_overview: agents whose /overview fails."""
        for name, members in (pairs or {}).items():
            self.admin(name, "PUT", "/admin/replication", members)
        for name, settings in (views or {}).items():
            self.admin(name, "PUT", "/admin/view", settings)
        for name in no_overview:
            self.admin(name, "POST", "/admin/faults",
                       {"scope": "api", "path": "/overview", "status": 503,
                        "body": json.dumps({"error": "overview is rebuilding"})})

    def own_view(self, name):
        return self.admin(name, "GET", "/admin/replication")["view"]

    def overview(self):
        before = now_ms()
        status, body, headers = self.s.api("GET", "/console/api/overview")
        after = now_ms()
        self.assertEqual(status, 200, body)
        self.assertEqual(headers["Content-Type"], "application/json")
        self.assertEqual(list(body), ["servers", "fleet"])
        fleet = body["fleet"]
        self.assertEqual(list(fleet), FLEET_KEYS, fleet)  # never "errors"
        self.assertEqual(fleet["self"], CONSOLE_NAME)
        self.assertTrue(before <= fleet["at"] <= after, (before, fleet["at"], after))
        return body

    @staticmethod
    def nodes(fleet):
        return [(n["name"], n["seen_by"], n["online"]) for n in fleet["nodes"]]

    @staticmethod
    def pairs(fleet):
        return [(p["id"], p["state"], p["reported_by"]) for p in fleet["pairs"]]

    # --- tests -------------------------------------------------------------

    def test_01_no_servers(self):
        state = tempfile.mkdtemp(prefix="qvstate-empty")
        empty = Console(state, extra=["--name", "empty-console"])
        try:
            session = Session(empty)
            status, info, _ = session.api("GET", "/console/api/state")
            self.assertEqual((status, info["name"]), (200, "empty-console"))
            before = now_ms()
            status, body, _ = session.api("GET", "/console/api/overview")
            after = now_ms()
        finally:
            empty.stop()
            shutil.rmtree(state, ignore_errors=True)
        self.assertEqual(status, 200, body)
        self.assertEqual(body["servers"], [])
        fleet = body["fleet"]
        self.assertEqual(list(fleet), FLEET_KEYS, fleet)
        self.assertTrue(before <= fleet.pop("at") <= after)
        self.assertEqual(fleet, {"self": "empty-console", "nodes": [], "pairs": [], "edges": []})

    def test_02_agents_report_their_replication_pairings(self):
        want = {
            "db1": ([("db1", "replica"), ("db2", "master")], [("db2>db1", "db2", "db1", "db1")],
                    [("db1", "db2", "replication")]),
            "db2": ([("db2", "master"), ("db1", "replica"), ("db3", "replica")],
                    [("db2>db1", "db2", "db1", "db2"), ("db2>db3", "db2", "db3", "db2")],
                    [("db2", "db1", "replication"), ("db2", "db3", "replication")]),
            "db3": ([("db3", "replica"), ("db2", "master")], [("db2>db3", "db2", "db3", "db3")],
                    [("db3", "db2", "replication")]),
        }
        for name, (nodes, pairs, edges) in want.items():
            with self.subTest(agent=name):
                view = self.own_view(name)
                self.assertEqual([(n["name"], n["role"]) for n in view["nodes"]], nodes)
                self.assertTrue(all(n["seen_by"] == name for n in view["nodes"]), view["nodes"])
                self.assertEqual([(p["id"], p["master"], p["replica"], p["reported_by"]) for p in view["pairs"]],
                                 pairs)
                self.assertEqual([(e["a"], e["b"], e["kind"]) for e in view["edges"]], edges)

    def test_03_servers_list_every_agent_reached_through_the_tunnel(self):
        body = self.overview()
        self.assertEqual([s["name"] for s in body["servers"]], ["db1", "db2", "db3"])
        for server in body["servers"]:
            with self.subTest(server=server["name"]):
                name = server["name"]
                keys = SERVER_KEYS if "rtt_ms" in server else SERVER_KEYS[:-1]
                self.assertEqual(list(server), keys, server)
                self.assertEqual(server["route"], "tunnel")
                self.assertEqual(server["addr"], self.addrs[name])
                self.assertIs(server["reachable"], True)
                self.assertEqual(server["version"], AGENTS[name][2])
                if "rtt_ms" in server:  # left out when it rounds down to 0
                    self.assertIsInstance(server["rtt_ms"], int)
                    self.assertGreater(server["rtt_ms"], 0)

    def test_04_overlapping_views_merge_into_one_fleet(self):
        fleet = self.overview()["fleet"]
        # Every node as its own agent reports it, db1 first (the first view's first node).
        self.assertEqual([(n["name"], n["role"], n["version"], n["mariadb"], n["seen_by"], n["online"])
                          for n in fleet["nodes"]],
                         [(name, role, version, MARIADB, name, True)
                          for name, (_, role, version) in sorted(AGENTS.items())])
        # Equally good reports: the master's wins, asked after (db2>db1) or before (db2>db3) its replica.
        self.assertEqual(self.pairs(fleet), [("db2>db1", "ok", "db2"), ("db2>db3", "ok", "db2")])
        # Edges once per (a, b) in that order, so both directions of a pairing stay.
        self.assertEqual([(e["a"], e["b"], e["kind"]) for e in fleet["edges"]],
                         [("db1", "db2", "replication"), ("db2", "db1", "replication"),
                          ("db2", "db3", "replication"), ("db3", "db2", "replication")])

    def test_05_which_pair_report_wins_and_pair_order(self):
        # (what, pair state per agent, agents without an overview, pairs in reply order)
        cases = [
            ("master warn beats replica ok whichever was asked first", {"db2": "warn"}, (),
             [("db2>db1", "warn", "db2"), ("db2>db3", "warn", "db2")]),
            ("master warn beats replica crit", {"db1": "crit", "db2": "warn", "db3": "crit"}, (),
             [("db2>db1", "warn", "db2"), ("db2>db3", "warn", "db2")]),
            ("master crit beats replica ok", {"db2": "crit"}, (),
             [("db2>db1", "crit", "db2"), ("db2>db3", "crit", "db2")]),
            ("master unknown loses to replica ok", {"db2": "unknown"}, (),
             [("db2>db1", "ok", "db1"), ("db2>db3", "ok", "db3")]),
            ("replica unknown loses to master ok", {"db1": "unknown", "db3": "unknown"}, (),
             [("db2>db1", "ok", "db2"), ("db2>db3", "ok", "db2")]),
            ("all unknown: the master's report", {"db1": "unknown", "db2": "unknown", "db3": "unknown"}, (),
             [("db2>db1", "unknown", "db2"), ("db2>db3", "unknown", "db2")]),
            ("crit first", {"db3": "crit"}, ("db2",),
             [("db2>db3", "crit", "db3"), ("db2>db1", "ok", "db1")]),
            ("two ok pairs by id", {}, ("db2",),
             [("db2>db1", "ok", "db1"), ("db2>db3", "ok", "db3")]),
            ("unknown before warn", {"db1": "warn", "db3": "unknown"}, ("db2",),
             [("db2>db3", "unknown", "db3"), ("db2>db1", "warn", "db1")]),
            ("warn before ok", {"db3": "warn"}, ("db2",),
             [("db2>db3", "warn", "db3"), ("db2>db1", "ok", "db1")]),
            ("an unheard-of state ranks with crit", {"db3": "degraded"}, ("db2",),
             [("db2>db3", "degraded", "db3"), ("db2>db1", "ok", "db1")]),
            ("equal ranks by id", {"db1": "degraded", "db3": "crit"}, ("db2",),
             [("db2>db1", "degraded", "db1"), ("db2>db3", "crit", "db3")]),
        ]
        for what, states, no_overview, want in cases:
            with self.subTest(what):
                self.reset()
                self.arrange(pairs={name: {"state": s} for name, s in states.items()}, no_overview=no_overview)
                body = self.overview()
                self.assertEqual(self.pairs(body["fleet"]), want)
                # An agent whose overview fails still answered its identity request.
                for server in body["servers"]:
                    self.assertIs(server["reachable"], True, server)
                    self.assertNotIn("error", server)

    def test_06_which_node_report_wins_and_node_order(self):
        # (what, offline lists per agent, agents without an overview, nodes as (name, seen_by, online))
        cases = [
            ("own offline report replaces another's online one", {"db3": ["db3"]}, (),
             [("db1", "db1", True), ("db2", "db2", True), ("db3", "db3", False)]),
            ("own online report replaces another's offline one", {"db2": ["db3"]}, (),
             [("db1", "db1", True), ("db2", "db2", True), ("db3", "db3", True)]),
            ("own offline report stands when no later agent says online", {"db2": ["db3"], "db3": ["db3"]}, (),
             [("db1", "db1", True), ("db2", "db2", True), ("db3", "db3", False)]),
            ("a later online report replaces the node's own offline one", {"db1": ["db1"]}, (),
             [("db1", "db2", True), ("db2", "db2", True), ("db3", "db3", True)]),
            # db1 says online, db2's own offline report replaces it, db3's online report replaces that.
            ("own offline report between two online ones", {"db2": ["db2"]}, (),
             [("db1", "db1", True), ("db2", "db3", True), ("db3", "db3", True)]),
            ("other agents: a later online report replaces an offline one", {"db1": ["db2"]}, ("db2",),
             [("db1", "db1", True), ("db2", "db3", True), ("db3", "db3", True)]),
            ("other agents: an online report stays when a later one says offline", {"db3": ["db2"]}, ("db2",),
             [("db1", "db1", True), ("db2", "db1", True), ("db3", "db3", True)]),
            ("other agents: both offline, the first stays", {"db1": ["db2"], "db3": ["db2"]}, ("db2",),
             [("db1", "db1", True), ("db2", "db1", False), ("db3", "db3", True)]),
            # db2's view comes first, so its own node leads and the rest follow by name.
            ("the first view's first node stays first", {}, ("db1",),
             [("db2", "db2", True), ("db1", "db2", True), ("db3", "db3", True)]),
        ]
        for what, offline, no_overview, want in cases:
            with self.subTest(what):
                self.reset()
                self.arrange(views={name: {"offline": names} for name, names in offline.items()},
                             no_overview=no_overview)
                fleet = self.overview()["fleet"]
                self.assertEqual(self.nodes(fleet), want)
                # The record is the reporter's whole record: its role for the node, and a
                # version only in the node's own report.
                for node in fleet["nodes"]:
                    own = node["seen_by"] == node["name"]
                    self.assertEqual(list(node), OWN_NODE_KEYS if own else PEER_NODE_KEYS, node)
                    self.assertEqual(node["role"], AGENTS[node["name"]][1], node)
                    if own:
                        self.assertEqual(node["version"], AGENTS[node["name"]][2], node)

    def test_07_agent_errors_never_reach_the_reply(self):
        texts = {name: "%s: binlog directory unreadable" % name for name in self.sims}
        self.arrange(views={name: {"errors": [text]} for name, text in texts.items()})
        for name, text in texts.items():
            self.assertEqual(self.own_view(name)["errors"], [text])
        body = self.overview()  # checks that "fleet" has no "errors" member
        raw = json.dumps(body)
        for text in texts.values():
            self.assertNotIn(text, raw)

    def test_08_records_carry_their_listed_members_in_order(self):
        fleet = self.overview()["fleet"]
        for node in fleet["nodes"]:
            self.assertEqual(list(node), OWN_NODE_KEYS, node)
            self.assertEqual((node["timezone"], node["utc_offset_s"]), ("UTC", 0))
        for pair in fleet["pairs"]:
            self.assertEqual(list(pair), DEFAULT_PAIR_KEYS, pair)
        for edge in fleet["edges"]:
            self.assertEqual(list(edge), ["a", "b", "kind"], edge)

        # Optional members that are 0 or empty are left out.
        self.arrange(pairs={name: {"peak_ts": 0, "peak_bytes": 0, "top_db": ""} for name in self.sims})
        for pair in self.overview()["fleet"]["pairs"]:
            self.assertEqual(list(pair), PAIR_KEYS, pair)
        self.reset()

        # The master's pairs get every optional member, some out of order or unknown.
        members = {
            "extra_member": 1,
            "top_db": "shop",
            "writes_on_hold": True,
            "peak_bytes": 1048576,
            "peak_ts": 1700000000,
            "reconnecting": True,
            "last_error": "Got fatal error 1236 from master",
            "behind": 7,
            "lag_s": None,
            "spark": [3, 1, 2],
            "bytes_day": 52428800,  # the day's volume moves with the clock unless staged
            "trx_day": 12345,
            "verdict_msg": {"tpl": "{n} transaction behind", "other": "{n} transactions behind",
                            "args": {"n": 7}, "hint": "dropped"},
        }
        self.arrange(pairs={"db2": members})
        sent = self.own_view("db2")["pairs"][0]
        self.assertEqual(sent["extra_member"], 1)
        pair = self.overview()["fleet"]["pairs"][0]
        self.assertIsInstance(pair.pop("updated"), int)
        self.assertEqual(list(pair.items()), [
            ("id", "db2>db1"), ("master", "db2"), ("replica", "db1"), ("reported_by", "db2"), ("state", "ok"),
            ("verdict", "Replica is in sync"),
            ("verdict_msg", {"tpl": "{n} transaction behind", "other": "{n} transactions behind",
                             "args": {"n": 7}}),
            ("behind", 7), ("lag_s", None), ("rtt_ms", 0.4), ("io_running", True), ("sql_running", True),
            ("last_error", "Got fatal error 1236 from master"), ("reconnecting", True), ("errant_count", 0),
            ("peer_online", True), ("bytes_day", 52428800), ("trx_day", 12345), ("spark", [3, 1, 2]),
            ("peak_ts", 1700000000), ("peak_bytes", 1048576), ("top_db", "shop"), ("open_problems", 0),
            ("writes_on_hold", True),
        ])


if __name__ == "__main__":
    unittest.main()
