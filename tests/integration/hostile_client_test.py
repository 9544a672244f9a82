"""A hostile client against the real console, from outside: raw sockets and
plain HTTP. Memory and descriptors are read off /proc, so what is measured is
what the process really holds. Runs in a private network namespace (see
CMakeLists.txt)."""
import http.client
import os
import socket
import threading
import time
import unittest

from qvproc import ConsoleCase, rss_kib, wait_for

MIB = 1 << 20


def open_fds(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class HostileClients(ConsoleCase):
    def host_port(self):
        hp = self.console.url.split("//", 1)[1].rstrip("/")
        host, port = hp.rsplit(":", 1)
        return host, int(port)

    def raw(self, timeout=10):
        s = socket.create_connection(self.host_port(), timeout=timeout)
        return s

    def pid(self):
        return self.console.proc.pid

    def request(self, method, path, headers=None, body=None):
        conn = http.client.HTTPConnection(*self.host_port(), timeout=20)
        h = {"Cookie": self.s.cookie}
        h.update(headers or {})
        conn.request(method, path, body=body, headers=h)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        return r.status, r.headers, data

    def test_an_endless_chunk_line_is_refused_without_growing_memory(self):
        # A chunk size followed by an extension that never ends its line.
        for method, path in (("GET", "/console/api/state"), ("POST", "/console/api/login")):
            with self.subTest(path=path):
                before = rss_kib(self.pid())
                s = self.raw()
                s.sendall(("%s %s HTTP/1.1\r\nHost: localhost\r\nX-QV: 1\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n1;" % (method, path)).encode())
                junk = b"a" * (256 << 10)
                sent = 0
                closed = False
                try:
                    while sent < 64 * MIB:
                        s.sendall(junk)
                        sent += len(junk)
                except (BrokenPipeError, ConnectionResetError):
                    closed = True
                answer = b""
                try:
                    answer = s.recv(4096)
                except (ConnectionResetError, socket.timeout):
                    pass
                s.close()
                self.assertTrue(closed, "the console read %d MiB of one chunk line" % (sent // MIB))
                self.assertLess(sent, 16 * MIB)
                if answer:
                    self.assertTrue(answer.startswith(b"HTTP/1.1 400"), answer[:200])
                grown = rss_kib(self.pid()) - before
                self.assertLess(grown, 8 * 1024, "resident memory grew by %d KiB" % grown)
        # The console still answers.
        self.assertEqual(self.request("GET", "/console/api/state")[0], 200)

    def test_a_body_that_never_comes_is_given_up(self):
        s = self.raw(timeout=60)
        s.sendall(b"POST /console/api/login HTTP/1.1\r\nHost: localhost\r\nX-QV: 1\r\n"
                  b"Content-Type: application/json\r\nContent-Length: 4096\r\n\r\n{")
        start = time.time()
        try:
            data = s.recv(4096)
        except ConnectionResetError:
            data = b""
        waited = time.time() - start
        s.close()
        # Closed (with or without a word) after the I/O limit, not held for ever.
        self.assertLess(waited, 55, "the connection was held %.0f s" % waited)
        self.assertTrue(data == b"" or data.startswith(b"HTTP/1.1 4"), data[:200])

    def test_stalled_connections_cannot_use_up_descriptors(self):
        base = open_fds(self.pid())
        socks = []
        try:
            for _ in range(600):
                s = self.raw()
                s.sendall(b"POST /console/api/login HTTP/1.1\r\nHost: localhost\r\n"
                          b"Content-Length: 4096\r\n\r\n{")
                socks.append(s)
            # The owner's window is still served, at once.
            status, _, body = self.request("GET", "/console/api/state")
            self.assertEqual(status, 200, body)
            held = open_fds(self.pid()) - base
            self.assertLessEqual(held, 300, "the console holds %d more descriptors" % held)
            # The stalled connections that made room were closed.
            closed = 0
            for s in socks:
                s.setblocking(False)
                try:
                    if s.recv(1) == b"":
                        closed += 1
                except BlockingIOError:
                    pass
                except ConnectionResetError:
                    closed += 1
            self.assertGreaterEqual(closed, 600 - 300)
        finally:
            for s in socks:
                s.close()
        self.assertTrue(wait_for(lambda: open_fds(self.pid()) <= base + 10, timeout=20),
                        "descriptors left: %d over %d" % (open_fds(self.pid()), base))

    def test_pages_of_other_origins_cannot_use_the_cookie(self):
        host, port = self.host_port()
        own = "http://%s:%d" % (host, port)
        cases = [
            ({"Sec-Fetch-Site": "same-site"}, 403),  # another port of localhost
            ({"Sec-Fetch-Site": "cross-site"}, 403),
            ({"Origin": "http://localhost:9999"}, 403),
            ({"Origin": "null"}, 403),
            ({"Sec-Fetch-Site": "same-origin", "Origin": own}, 200),
            ({"Sec-Fetch-Site": "none"}, 200),
            ({}, 200),
        ]
        for path in ("/console/api/overview", "/console/api/state"):
            for headers, want in cases:
                with self.subTest(path=path, headers=headers):
                    h = dict(headers, Host="%s:%d" % (host, port))
                    status, _, body = self.request("GET", path, h)
                    self.assertEqual(status, want, body)
                    if want == 403:
                        self.assertIn(b"another site", body)
        # A dashboard's API too, whatever the server's name.
        status, _, body = self.request("GET", "/s/db1/api/v1/about", {"Sec-Fetch-Site": "same-site"})
        self.assertEqual(status, 403, body)
        # The pages themselves still load from anywhere (a link may open them).
        self.assertEqual(self.request("GET", "/", {"Sec-Fetch-Site": "cross-site"})[0], 200)

    def test_concurrent_guesses_never_pass_the_throttle(self):
        password = "integration password"
        results = [None] * 30

        def login(i, pw):
            conn = http.client.HTTPConnection(*self.host_port(), timeout=60)
            conn.request("POST", "/console/api/login", body=('{"password": "%s"}' % pw).encode(),
                         headers={"X-QV": "1", "Content-Type": "application/json"})
            r = conn.getresponse()
            r.read()
            results[i] = (r.status, r.getheader("Retry-After"))
            conn.close()

        threads = [threading.Thread(target=login, args=(i, "wrong guess %02d" % i)) for i in range(29)]
        for t in threads:
            t.start()
        time.sleep(0.2)  # the guesses are in flight
        last = threading.Thread(target=login, args=(29, password))
        last.start()
        for t in threads + [last]:
            t.join()
        self.assertNotEqual(results[29][0], 200, "the right password got in among 29 guesses")
        self.assertEqual(sum(1 for r in results if r[0] == 200), 0, results)
        busy = [r for r in results if r[0] == 429]
        self.assertTrue(busy, results)
        self.assertTrue(all(r[1] == "1" for r in busy), busy)
        # Once the failures age out the right password works again; not waited for here.


class HostileClientLog(ConsoleCase):
    def test_refused_logins_do_not_flood_the_log(self):
        host, port = self.console.url.split("//", 1)[1].rstrip("/").rsplit(":", 1)
        for _ in range(20):
            conn = http.client.HTTPConnection(host, int(port), timeout=30)
            conn.request("POST", "/console/api/login", body=b'{"password": "a wrong guess"}',
                         headers={"X-QV": "1", "Content-Type": "application/json"})
            self.assertEqual(conn.getresponse().status, 401)
            conn.close()
        rc, err = self.console.stop()
        self.console.stop = lambda *a, **k: (rc, err)  # stopped already
        lines = [l for l in err.splitlines() if "console login failed" in l]
        self.assertGreaterEqual(len(lines), 1, err)
        self.assertLessEqual(len(lines), 4, "\n".join(lines))
        self.assertTrue(all("level=WARN" in l for l in lines), lines)


if __name__ == "__main__":
    unittest.main()
