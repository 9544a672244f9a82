// The fleet as the console page draws it, with six stand-in agents: three
// pairs staged on the agents that report them, a watcher, a server behind
// NAT reached through a relay, and one agent that stops answering. Also
// hostile text from an agent, which must stay text.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, openPage, shot, loginThroughGate } from "./fixture.mjs";

const HOUR = 3600;

function spark(peakIndex) {
  return Array.from({ length: 24 }, (_, i) => (i === peakIndex ? 9 << 20 : ((i * 7) % 5) << 20));
}

describe("fleet on the console page", () => {
  let c, browser;
  const a = {};

  before(async () => {
    c = await startConsole();
    const hosts = [
      ["db1", "127.0.0.2", ["--mariadb", "10.11.6"]],
      ["db2", "127.0.0.3", ["--mariadb", "10.11.6", "--role", "replica"]],
      ["db3", "127.0.0.5", ["--mariadb", "10.11.6", "--role", "replica"]],
      ["db4", "127.0.0.6", ["--mariadb", "10.11.6", "--role", "replica"]],
      ["watch", "127.0.0.7", ["--role", "standalone"]],
      ["nat5", "127.0.0.8", ["--no-wg-endpoint", "--role", "standalone"]],
    ];
    for (const [name, host, extra] of hosts) a[name] = await startAgent(name, host, extra);
    await c.login();
    for (const n of ["db1", "db2", "db3", "db4", "watch"]) await c.add(a[n]);
    await c.addBehind(a.nat5, a.db1);

    const hourNow = Math.floor(Date.now() / 1000 / HOUR) * HOUR;
    await a.db1.stage("/admin/view", {
      pairs: [
        { master: "db1", replica: "db2", state: "ok", behind: 0, lag_s: 0, rtt_ms: 1.2, bytes_day: 1610612736, trx_day: 1,
          spark: spark(20), peak_ts: hourNow - 3 * HOUR, top_db: "shop" },
        { master: "db1", replica: "db3", state: "warn", behind: 120, lag_s: 14, rtt_ms: 23.4,
          verdict: "Catching up: 120 transactions to apply",
          verdict_msg: { tpl: "Catching up: {n} transaction to apply", other: "Catching up: {n} transactions to apply", args: { n: 120 } },
          spark: Array(24).fill(0), bytes_day: 0, trx_day: 0, peak_ts: 0, top_db: "" },
      ],
    });
    await a.db3.stage("/admin/view", {
      pairs: [{ master: "db3", replica: "db4", state: "crit", open_problems: 2, verdict: "Replication stopped with an error",
                verdict_msg: { tpl: "Replication stopped with an error" }, behind: null, lag_s: null, rtt_ms: 0 }],
      nodes: [{ name: "db4", role: "replica", online: false }],
    });
    await a.watch.stage("/admin/view", { edges: [{ a: "watch", b: "db1", kind: "observe" }, { a: "watch", b: "db2", kind: "observe" }] });
    await a.db3.stage("/admin/files", {
      role: "replica", late: true,
      sets: [{ path: "/var/www", as_of: "2026-12-16T08:05:00Z", running: false, queued: false, last: { stopped: "", failed: 0 } }],
    });
    await a.db4.stop();
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([c, ...Object.values(a)].filter(Boolean).map((p) => p.stop()));
  });

  async function fleetPage(options) {
    const p = await openPage(browser, c.url, options);
    await p.page.goto(c.url + "/");
    await loginThroughGate(p.page);
    await p.page.waitForFunction(() => document.getElementById("node-line").textContent === "6 servers, 1 not answering",
      null, { timeout: 30000 });
    await p.page.waitForFunction(() => document.querySelectorAll("#cards .pcard").length === 3);
    // Cards skip their layout until a frame has found them on screen; until
    // then their innerText is empty, so wait for that frame.
    await p.page.waitForFunction(() => [...document.querySelectorAll("#cards .pcard")].every((c) => c.innerText.trim() !== ""));
    return p;
  }

  test("servers, cards, topology and the links of the pairs", async () => {
    const p = await fleetPage();
    const { page } = p;
    assert.equal(await page.textContent("#ov-sum"), "3 pairs on 6 nodes: 1 working, 2 need attention.");

    const rows = await page.$$eval("#srv-list .srv", (rs) => rs.map((r) => ({
      name: r.querySelector(".srv-name").textContent, down: r.classList.contains("down"),
      facts: r.querySelector(".srv-facts").textContent, dashboard: !!r.querySelector("a"),
      err: r.querySelector(".srv-err") ? r.querySelector(".srv-err").textContent : "",
    })));
    assert.deepEqual(rows.map((r) => r.name), ["db1", "db2", "db3", "db4", "nat5", "watch"]);
    const row = Object.fromEntries(rows.map((r) => [r.name, r]));
    assert.match(row.db1.facts, /^agent \S+ · MariaDB 10\.11\.6 · source · own tunnel( · \d+ ms)?$/);
    assert.match(row.db2.facts, /· copy · own tunnel/);
    assert.match(row.nat5.facts, /· not replicating · through db1/);
    assert.ok(row.db4.down && !row.db4.dashboard && row.db4.err, "db4 does not answer: " + JSON.stringify(row.db4));
    assert.ok(!row.db1.down && row.db1.dashboard);
    assert.equal(await page.$eval(".srv.down .dot", (d) => getComputedStyle(d).backgroundColor), "rgb(192, 48, 48)");

    // Worst first: crit, then warn, then ok.
    const cards = await page.$$eval("#cards .pcard", (cs) => cs.map((c) => ({
      href: c.getAttribute("href"), pair: c.getAttribute("data-pair"), text: c.innerText,
      files: c.querySelector(".pc-files") ? c.querySelector(".pc-files").textContent : null,
      filesDot: c.querySelector(".pc-files .dot") ? c.querySelector(".pc-files .dot").className : null,
      peakBars: ((c.querySelector(".pc-spark .sp-peak") || { getAttribute: () => "" }).getAttribute("d").match(/M/g) || []).length,
    })));
    assert.deepEqual(cards.map((x) => x.href), ["/s/db3/#/pair/db3/db4", "/s/db3/#/pair/db1/db3", "/s/db2/#/pair/db1/db2"]);
    assert.equal(cards[0].pair, "db3>db4");
    // A card is named by its own text, which starts with the pair, its state and verdict.
    assert.match(cards[0].text, /^db3\s*→\s*db4\s*Not working\s*Replication stopped with an error/);
    assert.match(cards[0].text, /2 open problems/);
    assert.match(cards[0].text, /Behind\s+\?/);
    assert.match(cards[1].text, /Catching up: 120 transactions to apply/);
    assert.match(cards[1].text, /120 trx/);
    assert.match(cards[1].text, /14 s/);
    assert.match(cards[1].text, /23 ms/);
    assert.match(cards[1].text, /No writes in the last 24 h/);
    assert.match(cards[2].text, /1\.5 GiB\s+written in 24 h · 1 transaction/);
    assert.match(cards[2].text, /under a second/);
    assert.match(cards[2].text, /1\.2 ms/);
    assert.match(cards[2].text, /busiest \d\d:00 · most changes in shop/);
    assert.match(cards[2].text, /Reported by db1/);
    assert.equal(cards[2].peakBars, 1, "the busiest hour stands out");
    assert.equal(cards[1].peakBars, 0);

    // Site files: db2's own report (a replica, as of its last run), db3's is late.
    await page.waitForFunction(() => document.querySelectorAll("#cards .pc-files").length === 2, null, { timeout: 20000 });
    const files = await page.$$eval("#cards .pcard", (cs) => cs.map((c) => {
      const f = c.querySelector(".pc-files");
      return f ? [f.textContent, f.querySelector(".dot").className] : null;
    }));
    assert.equal(files[0], null, "db4 does not answer, so no line");
    assert.deepEqual(files[1], ["Site files: 1 directory, as of " + (await page.evaluate(() => clock(Date.parse("2026-12-16T08:05:00Z")))), "dot bad"]);
    assert.match(files[2][0], /^Site files: 2 directories, (as of \d\d:\d\d|copying now)$/);
    assert.equal(files[2][1], "dot ok");

    // Topology: db1, then db2 and db3 stacked (sorted by name), then db4;
    // the watcher and the server that replicates with nobody below.
    assert.ok(await page.isVisible("#topo"));
    const boxes = await page.$$eval("#topo-svg g.topo-node", (gs) => gs.map((g) => {
      const r = g.querySelector("rect");
      return { name: g.querySelector(".tn1").textContent, role: g.querySelector(".tn2").textContent,
               x: +r.getAttribute("x"), y: +r.getAttribute("y"), dashed: r.hasAttribute("stroke-dasharray") };
    }));
    const box = Object.fromEntries(boxes.map((b) => [b.name, b]));
    assert.ok(box.db1.x < box.db2.x && box.db2.x === box.db3.x && box.db3.x < box.db4.x, JSON.stringify(boxes));
    assert.ok(box.db2.y < box.db3.y);
    assert.equal(box.db1.y, (box.db2.y + box.db3.y) / 2, "the master is centred between its replicas");
    assert.equal(box.db3.role, "replica and master");
    assert.equal(box.db4.role, "replica, offline");
    assert.ok(box.db4.dashed);
    assert.ok(box.watch.y > box.db3.y && box.nat5.y === box.watch.y);
    assert.equal(box.watch.role, "watching db1, db2");
    assert.equal(box.nat5.role, "watching db1", "its bridge paired it with db1 to watch");
    const arrows = await page.$$eval("#topo-svg a.topo-link", (as) => as.map((x) => x.getAttribute("href")));
    assert.deepEqual(arrows.sort(), ["/s/db2/#/pair/db1/db2", "/s/db3/#/pair/db1/db3", "/s/db3/#/pair/db3/db4"]);
    p.assertClean("fleet");
    await p.close();
  });

  test("screenshots in both themes and widths", async () => {
    for (const colorScheme of ["light", "dark"]) {
      for (const width of [1280, 700]) {
        const p = await fleetPage({ colorScheme, viewport: { width, height: 860 } });
        await p.page.waitForFunction(() => document.querySelectorAll("#cards .pc-files").length === 2, null, { timeout: 20000 });
        // Nothing sticks out sideways at either width.
        assert.ok(await p.page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), "no sideways scrolling at " + width);
        await shot(p.page, `console-fleet-${colorScheme}-${width}`);
        await p.page.goto(c.url + "/s/db1/");
        await p.page.waitForFunction(() => document.querySelectorAll("#cards .pcard").length >= 2, null, { timeout: 20000 });
        await shot(p.page, `dashboard-overview-${colorScheme}-${width}`);
        p.assertClean(colorScheme + " " + width);
        await p.close();
      }
    }
  });

  test("hostile text from an agent stays text", async () => {
    const evil = ['<img src=x onerror="window.__pwned=1">', '"><svg onload="window.__pwned=2">'];
    await a.watch.stage("/admin/view", {
      pairs: [{ master: evil[0], replica: evil[1], state: "warn", verdict: "<b>bold</b><script>window.__pwned=3</script>",
                verdict_msg: { tpl: "<b>bold</b><script>window.__pwned=3</script>" },
                top_db: "<i>db</i>", peak_ts: Math.floor(Date.now() / 1000) - 600 }],
      nodes: [{ name: evil[0], role: "master", mariadb: "<u>10.11</u>" }, { name: evil[1], role: "replica" }],
      edges: [],
    });
    const p = await openPage(browser, c.url);
    const { page } = p;
    await page.goto(c.url + "/");
    await loginThroughGate(page);
    await page.waitForFunction(() => document.querySelectorAll("#cards .pcard").length === 4, null, { timeout: 30000 });
    await page.waitForTimeout(500);
    const found = await page.evaluate(() => ({
      pwned: window.__pwned,
      made: document.querySelectorAll("img, script:not([src]), [onerror], [onload]").length +
        [...document.querySelectorAll("b, i, u")].filter((e) => ["bold", "db", "10.11"].includes(e.textContent)).length,
      foreignSvg: [...document.querySelectorAll("svg")].filter((s) => s.hasAttribute("onload")).length,
      text: document.body.innerText,
    }));
    assert.equal(found.pwned, undefined);
    assert.equal(found.made, 0);
    assert.equal(found.foreignSvg, 0);
    assert.ok(found.text.includes(evil[0]) && found.text.includes(evil[1]), "the names show literally");
    assert.ok(found.text.includes("<b>bold</b><script>window.__pwned=3</script>"));
    assert.ok(found.text.includes("most changes in <i>db</i>"));
    const href = await page.$eval("#cards .pcard[data-pair^='<img']", (x) => x.getAttribute("href"));
    assert.equal(href, "/s/watch/#/pair/" + encodeURIComponent(evil[0]) + "/" + encodeURIComponent(evil[1]),
      "a pair of servers the console does not have opens on the agent that reported it");
    p.assertClean("hostile");
    await p.close();
    await a.watch.admin("DELETE", "/admin/view");
  });
});
