#!/usr/bin/env python3
"""Sets up the servers that build/reach_bench measures: one stand-in agent
over the tunnel and a chain of four more behind it, each reached through the
one before (1 to 4 relays). The console adds them all, then stops, and
reach_bench opens the same state directory in-process. Run as root through
bench/reach_bench.sh, which gives it a network namespace of its own."""
import os
import secrets
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration"))
from qvproc import BIN_DIR, Console, Session, Sim, add_behind  # noqa: E402


def main():
    state = tempfile.mkdtemp(prefix="qvbench")
    password = secrets.token_urlsafe(18)
    sims = []
    try:
        console = Console(state)
        s = Session(console, password)
        first = Sim("db00", "127.0.0.2")
        sims.append(first)
        status, body, _ = s.api("POST", "/console/api/servers", {"code": first.console_code()})
        assert status == 200, body
        for i in range(1, 5):
            hop = Sim("hop%d" % i, "127.0.1.%d" % (1 + i), ["--no-wg-endpoint"])
            sims.append(hop)
            rec = add_behind(s, hop, sims[-2])
            assert rec.get("via") == sims[-2].name, rec
        console.stop()
        env = dict(os.environ, QV_BENCH_PASSWORD=password)
        args = [os.path.join(BIN_DIR, "reach_bench"), "--state", state, *sys.argv[1:],
                "db00", "hop1", "hop2", "hop4"]
        return subprocess.run(args, env=env).returncode
    finally:
        for sim in sims:
            sim.stop()
        subprocess.run(["rm", "-rf", state])


if __name__ == "__main__":
    sys.exit(main())
