#!/usr/bin/env python3
"""Soak run (figures, not a test): one console with ten stand-in agents for N
minutes while agents are stopped, killed, restarted, slowed and made to drop
connections at random. The overview is polled every 5 s and every agent's
dashboard every 2 s through the console's proxy. Prints the console's resident
memory and open file descriptors over time, the requests that failed although
their agent was up and unfaulted, and whether the console died. Run as root
through bench/soak.sh, which gives it a private network namespace:

    bash bench/soak.sh [MINUTES] [SEED]
"""
import collections
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from qvproc import SIM, Console, Session, Sim, rss_kib, stop_process  # noqa: E402

AGENTS = 10
CONTROL_PORT, WG_PORT, ADMIN_PORT = 9443, 51820, 9000
OVERVIEW_EVERY_S, DASHBOARD_EVERY_S, SAMPLE_EVERY_S = 5.0, 2.0, 60.0
CHAOS_EVERY_S = (5.0, 20.0)  # a random pause between two disturbances
# A request only counts as one that should have succeeded when its agent had
# been up and unfaulted this long before it started (a restarted agent needs
# a new WireGuard handshake, which the console starts after its own timers).
SETTLE_S = 20.0


class Agent(Sim):
    """A stand-in agent on fixed ports, so that it comes back where the
    console knows it after a restart (same state directory, same keys). Its
    log goes to a file: a pipe nobody reads would stall it within minutes."""

    def __init__(self, index, logdir):
        self.name = "soak%02d" % index
        self.addr = "127.0.0.%d" % (2 + index)
        self.wg_port = WG_PORT + index  # the agent binds its UDP port on every address
        self.state = tempfile.mkdtemp(prefix="qvsoak-" + self.name)
        self.log = open(os.path.join(logdir, self.name + ".log"), "a")
        self.lock = threading.Lock()
        self.start()
        self.healthy_since = time.time()  # None while down or faulted
        self.recovering = False           # back, and no dashboard answered since

    def start(self):
        self.proc = subprocess.Popen(
            [SIM, "--state", self.state, "--name", self.name, "--addr", self.addr, "--port", str(CONTROL_PORT),
             "--wg-port", str(self.wg_port), "--admin-port", str(ADMIN_PORT)],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        lines = [self.proc.stdout.readline().strip() for _ in range(3)]
        if not all("=" in x for x in lines):
            self.log.flush()
            with open(self.log.name) as f:
                raise RuntimeError("%s did not start: %s" % (self.name, f.read()[-2000:]))
        self.info = dict(x.split("=", 1) for x in lines)
        self.admin = self.info["admin_url"]

    def halt(self, sig):
        stop_process(self.proc, sig)
        self.proc.stdout.close()

    def close(self):
        if self.proc.poll() is None:
            self.halt(signal.SIGTERM)
        self.log.close()

    def healthy_for(self, start):
        """Whether the agent was healthy from SETTLE_S before start until now."""
        with self.lock:
            return self.healthy_since is not None and self.healthy_since <= start - SETTLE_S


class Figures:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = {"overview": 0, "dashboard": 0}
        self.failed_healthy = []   # (kind, agent, what) for requests that should have succeeded
        self.failed_disturbed = {"overview": 0, "dashboard": 0}
        self.recovery_s = []  # from an agent's return to its first answered dashboard
        self.overview_unreachable_healthy = []
        self.actions = {}

    def count(self, kind):
        with self.lock:
            self.requests[kind] += 1

    def fail(self, kind, agent, what, healthy):
        with self.lock:
            if healthy:
                self.failed_healthy.append((round(time.time()), kind, agent, what))
            else:
                self.failed_disturbed[kind] += 1


def poll_dashboard(session, agent, figures, stop):
    since = 0
    while not stop.is_set():
        start = time.time()
        path = "/s/%s/api/v1/dashboard" % agent.name + ("?since=%d" % since if since else "")
        try:
            status, body, _ = session.api("GET", path, timeout=30)
            ok = status == 200 and isinstance(body, dict)
            what = "status %d" % status
        except Exception as e:  # noqa: BLE001 - a failed request is a figure here
            ok, what = False, repr(e)
        figures.count("dashboard")
        if ok:
            since = int(time.time() * 1000) - 10000
            with agent.lock:
                if agent.recovering and agent.healthy_since is not None and start >= agent.healthy_since:
                    agent.recovering = False
                    with figures.lock:
                        figures.recovery_s.append(time.time() - agent.healthy_since)
        else:
            figures.fail("dashboard", agent.name, what, agent.healthy_for(start))
        stop.wait(max(0.0, DASHBOARD_EVERY_S - (time.time() - start)))


def poll_overview(session, agents, figures, stop):
    while not stop.is_set():
        start = time.time()
        try:
            status, body, _ = session.api("GET", "/console/api/overview", timeout=30)
            ok = status == 200
            what = "status %d" % status
        except Exception as e:  # noqa: BLE001
            ok, what, body = False, repr(e), {}
        figures.count("overview")
        if not ok:
            figures.fail("overview", "-", what, True)
        else:
            for server in body.get("servers", []):
                agent = agents.get(server["name"])
                if agent and not server.get("reachable") and agent.healthy_for(start):
                    with figures.lock:
                        figures.overview_unreachable_healthy.append((round(start), agent.name))
        stop.wait(max(0.0, OVERVIEW_EVERY_S - (time.time() - start)))


def disturb(agent, rng, figures):
    """One disturbance of one agent; returns once the agent is healthy again."""
    action = rng.choice(["stop", "kill", "slow", "drop"])
    with figures.lock:
        figures.actions[action] = figures.actions.get(action, 0) + 1
    with agent.lock:
        agent.healthy_since = None
    if action in ("stop", "kill"):
        agent.halt(signal.SIGTERM if action == "stop" else signal.SIGKILL)
        time.sleep(rng.uniform(3, 40))
        agent.start()
    else:
        fault = {"scope": "api", "path": ""}
        if action == "slow":
            fault["delay_ms"] = rng.randint(500, 4000)
        else:
            fault["drop"] = True
            fault["times"] = rng.randint(1, 20)
        agent.admin_call("POST", "/admin/faults", fault)
        time.sleep(rng.uniform(5, 40))
        agent.admin_call("DELETE", "/admin/faults")
    with agent.lock:
        agent.healthy_since = time.time()
        agent.recovering = True


def chaos(agents, rng, figures, stop):
    busy = set()
    threads = []

    def run(agent):
        try:
            disturb(agent, rng, figures)
        finally:
            busy.discard(agent.name)

    while not stop.wait(rng.uniform(*CHAOS_EVERY_S)):
        free = [a for a in agents if a.name not in busy]
        if len(busy) >= AGENTS // 2 or not free:
            continue  # at least half the fleet stays undisturbed
        agent = rng.choice(free)
        busy.add(agent.name)
        t = threading.Thread(target=run, args=(agent,), daemon=True)
        t.start()
        threads.append(t)
    for t in threads:
        t.join()


def sample(pid):
    return rss_kib(pid), len(os.listdir("/proc/%d/fd" % pid))


def main():
    minutes = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    rng = random.Random(seed)
    state = tempfile.mkdtemp(prefix="qvsoak")
    logdir = tempfile.mkdtemp(prefix="qvsoak-logs")
    console = Console(state)
    # The console logs every request: keep reading its standard error.
    console_log = collections.deque(maxlen=200)
    drain = threading.Thread(target=lambda: console_log.extend(console.proc.stderr), daemon=True)
    drain.start()
    agents = []
    stop = threading.Event()
    figures = Figures()
    crashed = None
    try:
        s = Session(console)
        for i in range(AGENTS):
            agents.append(Agent(i, logdir))
            status, body, _ = s.api("POST", "/console/api/servers", {"code": agents[-1].console_code()})
            assert status == 200, body
        by_name = {a.name: a for a in agents}
        for a in agents:  # as if they had been up for long
            a.healthy_since = time.time() - SETTLE_S
        print("soak: %d agents, %g min, seed %d" % (AGENTS, minutes, seed), flush=True)
        print("%8s %10s %8s %10s %10s %8s" % ("t_s", "rss_kib", "fds", "overviews", "dashboards", "failed"), flush=True)
        workers = [threading.Thread(target=poll_overview, args=(s, by_name, figures, stop), daemon=True),
                   threading.Thread(target=chaos, args=(agents, rng, figures, stop), daemon=True)]
        workers += [threading.Thread(target=poll_dashboard, args=(s, a, figures, stop), daemon=True) for a in agents]
        for w in workers:
            w.start()
        begin = time.time()
        samples = []
        while time.time() - begin < minutes * 60:
            if console.proc.poll() is not None:
                crashed = "console exited with %s" % console.proc.returncode
                break
            rss, fds = sample(console.proc.pid)
            samples.append((rss, fds))
            with figures.lock:
                print("%8.0f %10d %8d %10d %10d %8d" % (time.time() - begin, rss, fds, figures.requests["overview"],
                                                        figures.requests["dashboard"], len(figures.failed_healthy)),
                      flush=True)
            time.sleep(min(SAMPLE_EVERY_S, max(0.1, minutes * 60 - (time.time() - begin))))
        stop.set()
        for w in workers:
            w.join(120)
        if console.proc.poll() is not None and not crashed:
            crashed = "console exited with %s" % console.proc.returncode
        if not crashed:
            samples.append(sample(console.proc.pid))
        print()
        print("disturbances: %s" % ", ".join("%s %d" % kv for kv in sorted(figures.actions.items())))
        print("requests: %d overviews, %d dashboards" % (figures.requests["overview"], figures.requests["dashboard"]))
        print("failed while the agent was disturbed or settling (expected): overview %d, dashboard %d" % (
            figures.failed_disturbed["overview"], figures.failed_disturbed["dashboard"]))
        if figures.recovery_s:
            r = sorted(figures.recovery_s)
            print("back to an answered dashboard after a disturbance ended: median %.1f s, max %.1f s (%d)" % (
                r[len(r) // 2], r[-1], len(r)))
        print("failed although they should have succeeded: %d" % len(figures.failed_healthy))
        for f in figures.failed_healthy[:20]:
            print("  %s" % (f,))
        print("overview entries unreachable for an agent that was up and unfaulted: %d" % len(
            figures.overview_unreachable_healthy))
        for f in figures.overview_unreachable_healthy[:20]:
            print("  %s" % (f,))
        if samples:
            settled = samples[min(len(samples) - 1, 2):]
            print("console RSS KiB: first %d, after warm-up %d, last %d, max %d" % (
                samples[0][0], settled[0][0], samples[-1][0], max(x[0] for x in samples)))
            print("console open fds: first %d, after warm-up %d, last %d, max %d" % (
                samples[0][1], settled[0][1], samples[-1][1], max(x[1] for x in samples)))
        print("console crash: %s" % (crashed or "none"))
    finally:
        stop.set()
        for a in agents:
            a.close()
        if console.proc.poll() is None:
            console.proc.terminate()
        console.proc.wait(30)
        drain.join(10)
        if crashed:
            print("console log (tail):\n" + "".join(list(console_log)[-30:]))
        shutil.rmtree(state, ignore_errors=True)
        for a in agents:
            shutil.rmtree(a.state, ignore_errors=True)
        shutil.rmtree(logdir, ignore_errors=True)


if __name__ == "__main__":
    main()
