#!/usr/bin/env python3
"""Figures (not a test) for reaching servers: the fleet overview with 1, 10 and
N stand-in agents, with one dead server, and the latency the dashboard proxy
adds over a warm tunnel and through one relay. Run as root; it enters a private
network namespace of its own so that nothing leaves this machine:

    bash bench/fleet_bench.sh [N]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from qvproc import Console, Session, Sim, add_behind, peak_rss_kib  # noqa: E402


def timed(fn, rounds):
    out = []
    for _ in range(rounds):
        t = time.perf_counter()
        fn()
        out.append((time.perf_counter() - t) * 1000)
    out.sort()
    return statistics.median(out), out[max(0, int(len(out) * 0.99) - 1)]


def stream_through(console, s, mib):
    """A large answer streamed through the proxy: MB/s as the browser reads
    it, and how far the console's peak resident memory grew meanwhile."""
    import http.client
    before = peak_rss_kib(console.proc.pid)
    conn = http.client.HTTPConnection(console.url.split("//")[1].rstrip("/"), timeout=120)
    t = time.perf_counter()
    conn.request("GET", "/s/db00/api/v1/echo?size=%d" % (mib << 20), headers={"X-QV": "1", "Cookie": s.cookie})
    r = conn.getresponse()
    total = 0
    while True:
        piece = r.read(1 << 20)
        if not piece:
            break
        total += len(piece)
    took = time.perf_counter() - t
    conn.close()
    grew = (peak_rss_kib(console.proc.pid) - before) / 1024
    print("proxy streaming %d MiB: %.1f MB/s, console peak RSS %.0f MiB (grew %.1f MiB)" % (
        mib, total / 1e6 / took, peak_rss_kib(console.proc.pid) / 1024, grew))


def main():
    most = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    state = tempfile.mkdtemp(prefix="qvbench")
    console = Console(state)
    s = Session(console)
    sims = []
    try:
        for n in sorted({1, 10, most}):
            while len(sims) < n:
                i = len(sims)
                sim = Sim("db%02d" % i, "127.0.%d.%d" % (1 + i // 200, 2 + i % 200))
                sims.append(sim)
                status, body, _ = s.api("POST", "/console/api/servers", {"code": sim.console_code()})
                assert status == 200, body
            p50, p99 = timed(lambda: s.api("GET", "/console/api/overview"), 20)
            print("overview, %3d servers: p50 %7.1f ms  p99 %7.1f ms" % (n, p50, p99))
        sims[-1].proc.kill()  # one dead server among them
        sims[-1].proc.wait()
        p50, _ = timed(lambda: s.api("GET", "/console/api/overview"), 3)
        print("overview, %3d servers, one dead: p50 %7.1f ms" % (len(sims), p50))

        stream_through(console, s, 256)

        direct = lambda: s.api("GET", "/s/db00/api/v1/about")
        p50, p99 = timed(direct, 200)
        print("proxy GET /about over a warm tunnel: p50 %.2f ms  p99 %.2f ms" % (p50, p99))
        # One relay: a server behind NAT reached through db00.
        nat = Sim("natted", "127.0.3.2", ["--no-wg-endpoint"])
        rec = add_behind(s, nat, sims[0])
        assert rec["via"] == "db00", rec
        p50, p99 = timed(lambda: s.api("GET", "/s/natted/api/v1/about"), 200)
        print("proxy GET /about through one relay:  p50 %.2f ms  p99 %.2f ms" % (p50, p99))
        nat.stop()
    finally:
        for sim in sims:
            sim.stop()
        console.stop()
        subprocess.run(["rm", "-rf", state])


if __name__ == "__main__":
    main()
