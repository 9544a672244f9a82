// How long the console page takes to draw a large fleet, in Chromium against
// the real console: one refresh (the overview reply parsed, the server list,
// cards and topology drawn) with 50 servers and 40 pairs, and the topology
// alone with 200 nodes. Prints figures; it asserts nothing.
//   node bench/pages_bench.mjs [rounds]
import { startConsole, launch, openPage, loginThroughGate } from "../tests/browser/fixture.mjs";

const rounds = Number(process.argv[2] || 60);

function fleetReply(nServers, nPairs, nodes) {
  const names = Array.from({ length: nodes }, (_, i) => "db" + String(i + 1).padStart(3, "0"));
  const servers = names.slice(0, nServers).map((name, i) => ({
    name, route: i % 7 === 3 ? "relay" : "tunnel", via: i % 7 === 3 ? names[0] : undefined, addr: "203.0.113." + (i % 250),
    reachable: i % 11 !== 5, version: "1.4.0", rtt_ms: 10 + (i % 40), error: i % 11 === 5 ? "timed out" : undefined,
  }));
  const pairs = [];
  for (let i = 0; pairs.length < nPairs; i++) {
    const m = names[(i * 2) % names.length], r = names[(i * 2 + 1) % names.length];
    pairs.push({
      id: m + ">" + r, master: m, replica: r, reported_by: m, state: ["ok", "warn", "crit", "unknown"][i % 4],
      verdict: "Replica is in sync", verdict_msg: { tpl: "Replica is in sync" }, behind: i * 3, lag_s: i % 9, rtt_ms: 12.5,
      bytes_day: 1e9 + i, trx_day: 123456, spark: Array.from({ length: 24 }, (_, h) => (h * 7919 + i) % 5000000),
      peak_ts: Math.floor(Date.now() / 1000) - 7200, top_db: "shop", open_problems: i % 3,
    });
  }
  const fleet = {
    self: "console", at: Date.now(),
    nodes: names.map((name, i) => ({ name, role: i % 2 ? "replica" : "master", mariadb: "10.11.6", online: i % 13 !== 4, seen_by: name })),
    pairs, edges: [{ a: names[names.length - 1], b: names[0], kind: "observe" }],
  };
  return JSON.stringify({ servers, fleet });
}

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${q(0.5).toFixed(2)} ms, p95 ${q(0.95).toFixed(2)} ms, max ${s[s.length - 1].toFixed(2)} ms`;
}

const c = await startConsole();
const browser = await launch();
try {
  await c.login();
  const p = await openPage(browser, c.url);
  await p.page.goto(c.url + "/");
  await loginThroughGate(p.page);
  // Unchanged fleet: what most refreshes see. Changed: every pair's figures
  // move, so every card is built again.
  const refresh = {};
  for (const mode of ["unchanged", "changed"]) {
    refresh[mode] = await p.page.evaluate(({ text, rounds, mode }) => {
      const t = [];
      for (let i = 0; i < rounds; i++) {
        const t0 = performance.now();
        const body = JSON.parse(text);
        if (mode === "changed") for (const x of body.fleet.pairs) x.behind += i + 1;
        qvDrawFleet(body);
        document.body.offsetHeight;  // layout included
        t.push(performance.now() - t0);
      }
      return t;
    }, { text: fleetReply(50, 40, 50), rounds, mode });
  }
  const topo = await p.page.evaluate(({ text, rounds }) => {
    const data = JSON.parse(text).fleet;
    const t = [];
    for (let i = 0; i < rounds; i++) {
      document.getElementById("topo-svg").qvKey = null;  // drawn from scratch every round
      const t0 = performance.now();
      drawTopo(data);
      document.body.offsetHeight;
      t.push(performance.now() - t0);
    }
    return t;
  }, { text: fleetReply(50, 150, 200), rounds });
  const weight = await p.page.evaluate(() => performance.getEntriesByType("resource")
    .filter((e) => /\.(js|css|woff2|svg)$/.test(e.name)).reduce((n, e) => n + e.encodedBodySize, 0));
  console.log(`console page refresh, 50 servers and 40 pairs, fleet unchanged (${rounds} rounds): ${stats(refresh.unchanged)}`);
  console.log(`console page refresh, 50 servers and 40 pairs, every pair changed (${rounds} rounds): ${stats(refresh.changed)}`);
  console.log(`topology of 200 nodes and 150 pairs (${rounds} rounds): ${stats(topo)}`);
  console.log(`page files (scripts, styles, fonts, icon): ${(weight / 1024).toFixed(1)} KiB`);
  await p.close();
} finally {
  await browser.close();
  await c.stop();
}
