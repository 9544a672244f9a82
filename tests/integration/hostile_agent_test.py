"""Agents that lie, and requests that try to slip past the proxy, against the
real console and stand-in agents. Runs in a private network namespace (see
CMakeLists.txt)."""
import http.client
import os
import socket
import unittest

from qvproc import ConsoleCase, Sim, recode


class LyingAgents(ConsoleCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.a = cls.start_sim("agent-a", "127.0.0.2", ["--wg-seed", "seed of agent-a"])
        cls.record = cls.add_by_code(cls.a)

    def stored(self):
        with open(os.path.join(self.state, "servers.json")) as f:
            servers = f.read()
        with open(os.path.join(self.state, "peers", "agent-a.ca.crt")) as f:
            ca = f.read()
        return servers, ca

    def test_an_agent_cannot_take_over_another_servers_name(self):
        before = self.stored()
        liar = Sim("agent-a", "127.0.0.3")
        try:
            cases = [
                # The code names a newcomer, the answer names a stored server.
                (recode(liar.console_code(), name="newbie"), 502,
                 'the server answered as "agent-a", but the code is for "newbie"'),
                # A code that names nobody cannot replace a stored server either.
                (recode(liar.console_code(), name=""), 502, "agent-a is already in this console"),
            ]
            for code, want_status, want_text in cases:
                with self.subTest(want=want_text):
                    status, body, _ = self.s.api("POST", "/console/api/servers", {"code": code})
                    self.assertEqual(status, want_status, body)
                    self.assertIn(want_text, body["error"])
                    self.assertEqual(self.stored(), before, "record and authority untouched")
            _, about, _ = self.s.api("GET", "/s/agent-a/api/v1/about")
            self.assertEqual(about.get("tunnel_ip"), self.a.info["tunnel_ip"], "still the real agent-a")
        finally:
            liar.stop()

    def test_names_and_keys_are_checked_before_anything_is_kept(self):
        twin = Sim("twin", "127.0.0.4", ["--wg-seed", "seed of agent-a"])
        try:
            status, body, _ = self.s.api("POST", "/console/api/servers", {"code": twin.console_code()})
            self.assertEqual(status, 502, body)
            self.assertIn("the WireGuard key of twin is already the key of agent-a", body["error"])
            self.assertFalse(os.path.exists(os.path.join(self.state, "peers", "twin.ca.crt")))
            for bad in ("Twin", "twin;reboot", "<b>twin</b>", "-twin", "t" * 64):
                with self.subTest(name=bad):
                    status, body, _ = self.s.api("POST", "/console/api/servers",
                                                 {"code": recode(twin.console_code(), name=bad)})
                    self.assertEqual(status, 400, body)
                    self.assertIn("not a valid server name", body["error"])
            _, ov, _ = self.s.api("GET", "/console/api/overview")
            self.assertEqual([x["name"] for x in ov["servers"]], ["agent-a"])
        finally:
            twin.stop()

    def test_agent_answers_reach_the_browser_as_data(self):
        cases = [
            ("application/javascript", "application/octet-stream"),
            ("text/html; charset=utf-8", "application/octet-stream"),
            ("image/svg+xml", "application/octet-stream"),
            ("text/css", "application/octet-stream"),
            ("application/json", "application/json"),
            ("application/problem+json", "application/problem+json"),
            ("text/plain; charset=utf-8", "text/plain; charset=utf-8"),
        ]
        for agent_type, want in cases:
            with self.subTest(agent_type=agent_type):
                status, answer = self.a.admin_call("POST", "/admin/faults", {
                    "scope": "api", "path": "/labelled", "status": 200, "body": "alert(document.cookie)",
                    "content_type": agent_type, "times": 1})
                self.assertEqual(status, 200, answer)
                conn = http.client.HTTPConnection(*self.console.url.split("//", 1)[1].rstrip("/").rsplit(":", 1))
                conn.request("GET", "/s/agent-a/api/v1/labelled", headers={"Cookie": self.s.cookie})
                r = conn.getresponse()
                r.read()
                conn.close()
                self.assertEqual(r.status, 200)
                self.assertEqual(r.getheader("Content-Type"), want)
                self.assertEqual(r.getheader("X-Content-Type-Options"), "nosniff")

    def raw_request(self, line):
        host, port = self.console.url.split("//", 1)[1].rstrip("/").rsplit(":", 1)
        s = socket.create_connection((host, int(port)), timeout=20)
        s.sendall(("%s\r\nHost: %s:%s\r\nCookie: %s\r\nX-QV: 1\r\nContent-Length: 0\r\n\r\n"
                   % (line, host, port, self.s.cookie)).encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        s.close()
        return int(data.split(b" ", 2)[1]) if data.startswith(b"HTTP/1.1 ") else 0

    def test_only_the_dashboards_methods_and_clean_paths_pass_the_proxy(self):
        cases = [
            # Methods the dashboards never use stay here, whatever the path.
            ("CONNECT /s/agent-a/api/v1/../../x HTTP/1.1", 405),
            ("TRACE /s/agent-a/api/v1/about HTTP/1.1", 405),
            ("OPTIONS /s/agent-a/api/v1/about HTTP/1.1", 405),
            # Dot and empty segments, escaped or not, are cleaned by a
            # redirect before any route sees them.
            ("GET /s/agent-a/api/v1/a/%2e%2e/about HTTP/1.1", 301),
            ("GET /s/agent-a/api/v1/a/%2E/about HTTP/1.1", 301),
            ("GET /s/agent-a/api/v1/a%2F%2Fb HTTP/1.1", 301),
            ("GET /s/agent-a/api/v1/about HTTP/1.1", 200),
        ]
        for line, want in cases:
            with self.subTest(line=line):
                self.assertEqual(self.raw_request(line), want)


if __name__ == "__main__":
    unittest.main()
