#!/usr/bin/env python3
"""Figures (not a test) for reaching servers: the fleet overview with 1, 10 and
each N stand-in agents given, with one dead server, and the latency the
dashboard proxy adds over a warm tunnel and through one relay. Run as root; it
enters a private network namespace of its own so that nothing leaves this
machine:

    bash bench/fleet_bench.sh [N ...]          e.g. bash bench/fleet_bench.sh 50 200 500

For every fleet size it prints the overview's p50/p90/p99/max over
QV_FLEET_ROUNDS back-to-back refreshes (default 100), the slowest server's
answer time in the slowest refreshes, servers that did not answer, the
console's CPU and resident memory per refresh, the agents' CPU, the load
average, and the packets the console's userspace stack dropped on input
(read from the running process with gdb; "n/a" without gdb or symbols).
QV_BIN_DIR names the directory of quorvantis-desktop and qv-agent-sim (the
build directory by default), so that older binaries can be measured alike.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
import qvproc  # noqa: E402
from qvproc import Console, Session, Sim, add_behind, peak_rss_kib, rss_kib, stop_process  # noqa: E402

ROUNDS = int(os.environ.get("QV_FLEET_ROUNDS", "100"))
TICK = os.sysconf("SC_CLK_TCK")

# gdb steps from serveCommand's frame (the main thread waits there) to the
# console's userspace stack and its input drop counter.
DROPS_GDB = [
    "thread 1", "frame function qv::desktop::serveCommand",
    "set $con = *(qv::console::Console**)&c._M_val",
    "set $tr = *(qv::tunnel::WireGuardTransport**)&$con->tr_",
    "set $st = $tr->tnet._M_ptr->stack_._M_ptr",
    "set $im = *(qv::NetStack::Impl**)&$st->im_",
    "printf \"dropped=%lu\\n\", $im->dropped._M_i",
]


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def cpu_ms(pid):
    """User plus system CPU time of a process so far, in ms."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000 / TICK
    except OSError:
        return 0.0


def udp_drops():
    """The kernel's UDP drops in this network namespace (every tunnel's
    datagrams): full receive buffers, full send buffers."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    udp = dict(zip(rows[0][1:], map(int, rows[1][1:])))
    return udp["RcvbufErrors"], udp["SndbufErrors"]


def console_drops(console):
    """The console stack's count of dropped input packets, or None."""
    args = ["gdb", "-p", str(console.proc.pid), "-batch", "-nx"]
    for step in DROPS_GDB:
        args += ["-ex", step]
    try:
        out = subprocess.run(args, capture_output=True, text=True, timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    for line in out.splitlines():
        if line.startswith("dropped="):
            return int(line.split("=", 1)[1])
    return None


class LoggedConsole(Console):
    """A console whose log goes to a file: hundreds of servers log more than
    a pipe holds, and a console blocked on its log stops answering (with
    every server stored it logs them before it even prints its address)."""

    def __init__(self, state_dir):
        self.state_dir = state_dir
        self.log = tempfile.TemporaryFile()
        env = dict(os.environ, HOME=tempfile.mkdtemp(prefix="qvhome"))
        self.proc = subprocess.Popen(
            [qvproc.DESKTOP, "serve", "--listen", "127.0.0.1:0", "--state", state_dir],
            stdout=subprocess.PIPE, stderr=self.log, text=True, env=env)
        self.url = self.proc.stdout.readline().strip()
        assert self.url, "the console did not start"

    def stop(self):
        stop_process(self.proc, timeout=30)
        self.proc.stdout.close()
        self.log.close()


def pct(sorted_ms, p):
    return sorted_ms[min(len(sorted_ms) - 1, int(len(sorted_ms) * p))]


def add_sim(s, i):
    """Starts stand-in agent i and adds it. Tunnel addresses come from the
    keys, so among hundreds two can meet; the console refuses the second,
    which then starts again with a new key."""
    for _ in range(5):
        sim = Sim("db%02d" % i, "127.0.%d.%d" % (1 + i // 200, 2 + i % 200))
        status, body, _ = s.api("POST", "/console/api/servers", {"code": sim.console_code()})
        if status == 200:
            return sim
        sim.stop()
        assert "tunnel address collision" in str(body), body
    raise AssertionError("no free tunnel address for db%02d" % i)


def cold(console, s, n, what="first refresh after adding"):
    """One refresh on its own: after servers were added, or after the console
    started again, when it opens a connection (tunnel, TCP, TLS) to every
    server whose connection is not pooled."""
    drops0 = console_drops(console)
    t = time.perf_counter()
    status, body, _ = s.api("GET", "/console/api/overview")
    ms = (time.perf_counter() - t) * 1000
    assert status == 200, body
    rtts = sorted((x.get("rtt_ms", 0) for x in body["servers"]), reverse=True)
    drops1 = console_drops(console)
    print("overview, %3d servers, %s: %.1f ms, slowest server's /about %d ms, "
          "servers over 500 ms: %d, did not answer: %d, console stack input drops: %s; load average %s" % (
              n, what, ms, rtts[0], sum(1 for r in rtts if r > 500), sum(1 for x in body["servers"] if not x["reachable"]),
              "n/a" if drops0 is None or drops1 is None else drops1 - drops0, loadavg()))


def measure(console, s, sims, rounds):
    n = len(sims)
    drops0 = console_drops(console)
    udp0 = udp_drops()
    load0 = loadavg()
    cpu0 = cpu_ms(console.proc.pid)
    agents0 = sum(cpu_ms(x.proc.pid) for x in sims)
    times, slow, missing = [], [], 0
    for _ in range(rounds):
        t = time.perf_counter()
        status, body, _ = s.api("GET", "/console/api/overview")
        ms = (time.perf_counter() - t) * 1000
        times.append(ms)
        assert status == 200, body
        servers = body["servers"]
        missing += sum(1 for x in servers if not x["reachable"])
        rtts = sorted((x.get("rtt_ms", 0) for x in servers), reverse=True)
        slow.append((ms, rtts[0], sum(1 for r in rtts if r > 500)))
    cpu = cpu_ms(console.proc.pid) - cpu0
    agents = sum(cpu_ms(x.proc.pid) for x in sims) - agents0
    drops1 = console_drops(console)
    udp1 = udp_drops()
    load1 = loadavg()
    times.sort()
    print("overview, %3d servers, %d refreshes: p50 %7.1f ms  p90 %7.1f ms  p99 %7.1f ms  max %7.1f ms" % (
        n, rounds, pct(times, 0.5), pct(times, 0.9), pct(times, 0.99), times[-1]))
    print("   refreshes over 300 ms: %d, over 1 s: %d; servers that did not answer: %d" % (
        sum(1 for t in times if t > 300), sum(1 for t in times if t > 1000), missing))
    slow.sort(reverse=True)
    print("   slowest refreshes (ms, slowest server's /about ms, servers over 500 ms): %s" % (
        "; ".join("%.0f, %d, %d" % x for x in slow[:5])))
    print("   console: CPU %.1f ms per refresh, RSS %.1f MiB, peak RSS %.1f MiB; agents: CPU %.1f ms per refresh" % (
        cpu / rounds, rss_kib(console.proc.pid) / 1024, peak_rss_kib(console.proc.pid) / 1024, agents / rounds))
    drops = "n/a" if drops0 is None or drops1 is None else "%d (total %d)" % (drops1 - drops0, drops1)
    print("   console stack input drops during these refreshes: %s; kernel UDP drops: receive buffers %d, "
          "send buffers %d" % (drops, udp1[0] - udp0[0], udp1[1] - udp0[1]))
    print("   load average before: %s  after: %s" % (load0, load1))
    sys.stdout.flush()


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
    sizes = sorted({1, 10, *(int(a) for a in sys.argv[1:])} if len(sys.argv) > 1 else {1, 10, 50})
    print("binaries: %s; load average at start: %s" % (
        os.path.realpath(os.environ.get("QV_BIN_DIR", "build")), loadavg()))
    state = tempfile.mkdtemp(prefix="qvbench")
    console = LoggedConsole(state)
    s = Session(console)
    sims = []
    try:
        for n in sizes:
            while len(sims) < n:
                sims.append(add_sim(s, len(sims)))
            cold(console, s, n)
            measure(console, s, sims, ROUNDS if n >= 50 else 20)
        # The console started again with every server stored, as when the
        # program is opened: its first refresh makes every tunnel, TCP and TLS
        # connection at once.
        console.stop()
        console = LoggedConsole(state)
        s = Session(console)
        cold(console, s, len(sims), "after the console started again")
        cold(console, s, len(sims), "the next one")

        sims[-1].proc.kill()  # one dead server among them
        sims[-1].proc.wait()
        times = []
        for _ in range(3):
            t = time.perf_counter()
            s.api("GET", "/console/api/overview")
            times.append((time.perf_counter() - t) * 1000)
        print("overview, %3d servers, one dead: p50 %7.1f ms" % (len(sims), statistics.median(times)))

        stream_through(console, s, 256)

        def timed(fn, rounds):
            out = []
            for _ in range(rounds):
                t = time.perf_counter()
                fn()
                out.append((time.perf_counter() - t) * 1000)
            out.sort()
            return statistics.median(out), pct(out, 0.99)

        p50, p99 = timed(lambda: s.api("GET", "/s/db00/api/v1/about"), 200)
        print("proxy GET /about over a warm tunnel: p50 %.2f ms  p99 %.2f ms" % (p50, p99))
        # One relay: a server behind NAT reached through db00.
        nat = Sim("natted", "127.0.9.2", ["--no-wg-endpoint"])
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
    print("load average at end: %s" % loadavg())


if __name__ == "__main__":
    main()
