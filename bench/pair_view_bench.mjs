// How long the pair view of a server's dashboard takes to redraw, in Chromium
// against the real console and two stand-in agents: one full redraw (hero,
// errant notice, charts, facts, network, seeding box) from one snapshot and
// the agent's hour of samples (1,800), layout included; and the page's heap
// while the sample buffer takes in hours of polling (it must stay flat: the
// buffer keeps one hour). Prints figures; it asserts nothing.
//   node bench/pair_view_bench.mjs [rounds]
import { chromium } from "playwright-core";
import { startConsole, startAgent, openPage, loginThroughGate } from "../tests/browser/fixture.mjs";

const rounds = Number(process.argv[2] || 100);

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${q(0.5).toFixed(2)} ms, p95 ${q(0.95).toFixed(2)} ms, max ${s[s.length - 1].toFixed(2)} ms`;
}

const c = await startConsole();
const [m, r] = await Promise.all([startAgent("db1", "127.0.0.2"), startAgent("db2", "127.0.0.3", ["--role", "replica", "--no-wg-endpoint"])]);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--enable-precise-memory-info", "--js-flags=--expose-gc"],
});
try {
  await c.login();
  await c.add(m);
  await c.add(r);
  const token = (await m.admin("POST", "/admin/token", { role: "" })).body.token;
  await r.admin("POST", "/admin/pair", { token });
  const p = await openPage(browser, c.url);
  await p.page.goto(c.url + "/");
  await loginThroughGate(p.page);
  await p.page.goto(c.url + "/s/db2/#/pair/db1/db2");
  await p.page.waitForFunction(() => snap !== null && samples.length > 1700);
  await p.page.waitForTimeout(500);

  for (const tab of ["pair", "network"]) {
    if (tab === "network") await p.page.evaluate(() => { location.hash = "#/network"; });
    await p.page.waitForTimeout(300);
    const times = await p.page.evaluate((rounds) => {
      const t = [];
      for (let i = 0; i < rounds; i++) {
        const t0 = performance.now();
        render();
        document.body.offsetHeight;  // layout included
        t.push(performance.now() - t0);
      }
      return t;
    }, rounds);
    const n = await p.page.evaluate(() => samples.length);
    console.log(`full redraw on the ${tab} tab, ${n} samples: ${stats(times)} (${rounds} rounds)`);
  }
  await p.page.evaluate(() => { location.hash = "#/pair/db1/db2"; });
  await p.page.waitForTimeout(300);

  // Hours of polling squeezed: one sample every 2 s through the page's own
  // buffer, a redraw every 30 samples, the heap measured after each hour.
  const heap = await p.page.evaluate(() => {
    const out = [];
    const start = qvNewestT || Date.now();
    const last = samples[samples.length - 1];
    for (let hour = 1; hour <= 3; hour++) {
      for (let i = 0; i < 1800; i++) {
        const t = start + ((hour - 1) * 1800 + i + 1) * 2000;
        qvAddSamples([Object.assign({}, last, { t, behind: i % 40, write_tps: 50 + (i % 17), apply_tps: 50 + (i % 13) })], t);
        if (i % 30 === 0) render();
      }
      gc();
      out.push({ hour, samples: samples.length, heapMiB: performance.memory.usedJSHeapSize / 1048576 });
    }
    return out;
  });
  for (const h of heap) console.log(`after ${h.hour} h of polling: ${h.samples} samples buffered, heap ${h.heapMiB.toFixed(2)} MiB`);
  p.assertClean("bench");
  await p.close();
} finally {
  await browser.close();
  await Promise.all([m, r, c].map((x) => x.stop()));
}
