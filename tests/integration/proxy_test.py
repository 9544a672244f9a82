"""Dashboard calls through the console's proxy. Paths that carry escapes
reach the agent as the browser wrote them; an escape that is no escape is the
browser's mistake (400), never the agent's (502), and never costs the server
its pooled connection. An answer that breaks off reaches the browser as a
broken one. Runs in a private network namespace (see CMakeLists.txt)."""
import http.client
import signal
import time
import unittest

from qvproc import ConsoleCase, add_behind


class ProxyPaths(ConsoleCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Idle connections stay open for the whole test, so a new one means the pool was dropped.
        cls.db1 = cls.start_sim("db1", "127.0.0.2", ["--idle-close-s", "300"])
        cls.add_by_code(cls.db1)

    def stage(self, path, seen):
        status, body = self.db1.admin_call("POST", "/admin/faults", {
            "scope": "api", "path": path, "status": 203, "body": '{"seen":"%s"}' % seen, "times": 1})
        self.assertEqual(status, 200, body)

    def connections(self):
        return self.db1.admin_call("GET", "/admin/counters")[1]["tunnel_connections"]

    def test_escaped_paths_arrive_as_sent(self):
        self.assertEqual(self.s.api("GET", "/s/db1/api/v1/about")[0], 200)
        before = self.connections()
        cases = [
            ("/a b", "a b", "/s/db1/api/v1/a%20b"),
            ("/50%", "50%", "/s/db1/api/v1/50%25"),
            ("/x?y", "x?y", "/s/db1/api/v1/x%3Fy"),
        ]
        for staged, seen, path in cases:
            with self.subTest(path=path):
                self.stage(staged, seen)
                status, body, _ = self.s.api("GET", path)
                self.assertEqual((status, body), (203, {"seen": seen}))
        self.assertEqual(self.connections(), before, "every call used the pooled connection")

    def test_broken_escapes_are_the_browsers_mistake(self):
        self.assertEqual(self.s.api("GET", "/s/db1/api/v1/about")[0], 200)
        before = self.connections()
        for path in ("/s/db1/api/v1/a%zz", "/s/db1/api/v1/a%2"):
            with self.subTest(path=path):
                # The console's HTTP server refuses such a request line itself.
                status, body, _ = self.s.api("GET", path)
                self.assertEqual(status, 400, body)
        self.assertEqual(self.s.api("GET", "/s/db1/api/v1/about")[0], 200)
        self.assertEqual(self.connections(), before, "the server kept its pooled connection")

    def test_a_broken_answer_reaches_the_browser_broken(self):
        # Reached through db1, so the agent's death closes the relayed stream at once.
        db2 = self.start_sim("db2", "127.0.0.3")
        add_behind(self.s, db2, self.db1)
        port = int(self.console.url.rstrip("/").rsplit(":", 1)[1])
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        conn.request("GET", "/s/db2/api/v1/echo?size=%d" % (1 << 30), headers={"Cookie": self.s.cookie})
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        self.assertEqual(len(resp.read(1 << 20)), 1 << 20)
        db2.proc.send_signal(signal.SIGKILL)  # the agent dies in the middle of its answer
        with self.assertRaises((http.client.IncompleteRead, ConnectionError)):
            while resp.read(1 << 20):
                pass
        conn.close()

    def test_the_whole_answer_gets_sixty_seconds(self):
        # The limit covers streaming the body too: a browser that stops reading
        # longer than that gets a cut answer, reported as broken.
        port = int(self.console.url.rstrip("/").rsplit(":", 1)[1])
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        conn.request("GET", "/s/db1/api/v1/echo?size=%d" % (1 << 30), headers={"Cookie": self.s.cookie})
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        self.assertEqual(len(resp.read(1 << 20)), 1 << 20)
        time.sleep(61)  # past the proxy's limit; the agent is still sending
        with self.assertRaises((http.client.IncompleteRead, ConnectionError)):
            while resp.read(1 << 20):
                pass
        conn.close()


if __name__ == "__main__":
    unittest.main()
