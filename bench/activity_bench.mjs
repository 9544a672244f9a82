// How long the Activity tab takes with 30 days of statistics, in Chromium
// through the real console against a stand-in agent: the agent's answer for
// the 30-day range (43,200 minutes reduced to 6-hour buckets and hourly
// values), parsed and drawn (tiles, chart, heat map, lists, layout), and the
// request itself. Prints figures; it asserts nothing.
//   node bench/activity_bench.mjs [rounds]
import { startConsole, startAgent, launch, openPage, loginThroughGate } from "../tests/browser/fixture.mjs";

const rounds = Number(process.argv[2] || 40);

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${q(0.5).toFixed(2)} ms, p95 ${q(0.95).toFixed(2)} ms, max ${s[s.length - 1].toFixed(2)} ms`;
}

const c = await startConsole();
const a = await startAgent("db1", "127.0.0.2", ["--role", "replica"]);
const browser = await launch();
try {
  await c.login();
  await c.add(a);
  await a.stage("/admin/stats", { seed: 3 });
  const p = await openPage(browser, c.url);
  await p.page.goto(c.url + "/");
  await loginThroughGate(p.page);
  await p.page.goto(c.url + "/s/db1/#/activity");
  await p.page.waitForFunction(() => act.stats !== null && snap !== null);
  const got = await p.page.evaluate(async (rounds) => {
    const fetchMs = [], drawMs = [];
    let size = 0, hourly = 0, buckets = 0;
    for (let i = 0; i < rounds; i++) {
      const t0 = performance.now();
      const r = await fetch(API_BASE + "/api/v1/stats?range=30d");
      const text = await r.text();
      const t1 = performance.now();
      const s = JSON.parse(text);
      act.range = "30d";
      act.stats = s;
      act.err = null;
      actDraw();
      document.body.offsetHeight;  // layout included
      const t2 = performance.now();
      fetchMs.push(t1 - t0);
      drawMs.push(t2 - t1);
      size = text.length; hourly = s.hourly.length; buckets = s.series.length;
    }
    return { fetchMs, drawMs, size, hourly, buckets };
  }, rounds);
  console.log(`30-day statistics: ${got.size} bytes, ${got.buckets} buckets, ${got.hourly} hourly values`);
  console.log(`request through the console (${rounds} rounds): ${stats(got.fetchMs)}`);
  console.log(`parse and draw (${rounds} rounds): ${stats(got.drawMs)}`);
  await p.close();
} finally {
  await browser.close();
  await Promise.all([a.stop(), c.stop()]);
}
