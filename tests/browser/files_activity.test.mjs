// The Files and Activity tabs in Chromium through the console, against a
// master and its replica as stand-in agents: the replica's view seen from
// the master, a copy run followed to its end, a safety stop confirmed, a
// failed action, adding a directory on both servers; the activity figures
// against the same per-minute series computed here, the heat map's busiest
// cell, picking a database, and a failed read.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { shot, openLoggedIn, startPairedConsole } from "./fixture.mjs";
import { assertAccessible } from "./a11y.mjs";

// ---- the stand-in agent's minute series, written again from its definition ----

function mix32(x) {
  x = (x ^ (x >>> 16)) >>> 0;
  x = Math.imul(x, 0x7feb352d) >>> 0;
  x = (x ^ (x >>> 15)) >>> 0;
  x = Math.imul(x, 0x846ca68b) >>> 0;
  return (x ^ (x >>> 16)) >>> 0;
}
const HOUR_WEIGHT = [2, 1, 1, 1, 1, 2, 4, 7, 10, 12, 13, 12, 11, 12, 13, 14, 15, 14, 12, 10, 8, 6, 4, 3];
function minute(m, seed) {
  const h = mix32(((m >>> 0) ^ (Math.imul(seed, 0x9e3779b9) >>> 0)) >>> 0);
  if (h % 61 === 0) return null;
  const hour = Math.floor(m / 60) % 24, weekday = (Math.floor(m / 1440) + 3) % 7;
  const bytes = HOUR_WEIGHT[hour] * 3000 * (weekday >= 5 ? 1 : 2) + ((h >>> 8) % 20000);
  const trx = Math.floor(bytes / 900) + ((h >>> 4) % 3);
  return { bytes, trx, rows: trx * 3 + ((h >>> 12) % 7), behind: (h >>> 20) % 40 };
}
// Totals of a range ending at nowS (the minute under way not counted).
function expected(nowS, rangeS, seed) {
  const nowMin = Math.floor(nowS / 60);
  const from = Math.max(Math.floor((nowMin * 60 - rangeS) / 60), nowMin - 43200);
  const t = { minutes: 0, bytes: 0, trx: 0, rows: 0, behind: 0, hourly: new Map() };
  for (let m = from; m < nowMin; m++) {
    const f = minute(m, seed);
    if (!f) continue;
    t.minutes++; t.bytes += f.bytes; t.trx += f.trx; t.rows += f.rows; t.behind = Math.max(t.behind, f.behind);
    const hs = Math.floor(m / 60) * 3600;
    t.hourly.set(hs, (t.hourly.get(hs) || 0) + f.bytes);
  }
  return t;
}

describe("files and activity tabs", () => {
  let c, m, r, browser;
  let fleet;

  before(async () => {
    fleet = await startPairedConsole();
    ({ c, m, r, browser } = fleet);
  });
  after(async () => { await fleet?.stop(); });

  const dashboard = (path, options) => openLoggedIn(browser, c, path, options);
  const text = (page, sel) => page.locator(sel).first().innerText();

  test("files: the replica's view from the master, a run to its end, a safety stop, a failure, adding on both", async () => {
    const p = await dashboard("/s/db1/#/files");
    const { page } = p;
    await page.waitForFunction(() => /db2 pulls the directories below from this server every 15 minutes/.test(document.getElementById("files-text")?.textContent || ""));
    assert.equal(await page.locator(".fl-dir").count(), 2);
    await page.waitForFunction(() => qvFilesLine && qvFilesLine.master === "db1" && qvFilesLine.replica === "db2");

    // A copy of one directory, followed until it is done.
    await page.locator('.fl-dir[data-path="/srv/uploads"] summary').click();
    await page.locator('.fl-dir[data-path="/srv/uploads"] button', { hasText: "Copy now" }).click();
    await page.waitForFunction(() => /^Copying \/srv\/uploads$/.test(document.querySelector(".fl-now h3")?.textContent || ""));
    assert.equal(await page.evaluate(() => qvFilesLine.text), "2 directories, copying now");
    await page.waitForFunction(() => / of \d+ files, /.test(document.querySelector(".fl-now .fl-line")?.textContent || ""), null, { timeout: 10000 });
    await assertAccessible(page, "files, a run under way");
    await page.waitForFunction(() => !document.querySelector(".fl-now"), null, { timeout: 20000 });
    await page.waitForFunction(() => /^Last run \d\d:\d\d, 8 s: \d+ copied \(/.test(document.querySelector('.fl-dir[data-path="/srv/uploads"] .fl-detail p')?.textContent || ""));
    // A periodic run of the stand-in (every quarter of an hour) may still go
    // on: the line tells the time once nothing runs.
    await page.waitForFunction(() => /^2 directories, as of \d\d:\d\d$/.test(qvFilesLine.text), null, { timeout: 30000 });
    // A read redraws the tab; the focus stays where it was, on a button and on a folded directory.
    for (const sel of ['.fl-dir[data-path="/srv/uploads"] button[data-key^="copy "]', '.fl-dir[data-path="/var/www/shop"] summary']) {
      await page.locator(sel).focus();
      await page.evaluate(() => flLoad());
      assert.equal(await page.evaluate((q) => document.activeElement === document.querySelector(q), sel), true, sel);
    }
    assert.equal(await page.evaluate(() => qvFilesLine.s), "ok");
    assert.ok(await page.locator("#dot-files").isHidden());

    // A safety stop that asks for confirmation: red, unfolded, grouped counts.
    await r.stage("/admin/files-run", { path: "/var/www/shop", stop: "too_many", have: 3000, gone: 1200, needs_force: true });
    await page.locator('.fl-dir[data-path="/var/www/shop"] summary').click();
    await page.locator('.fl-dir[data-path="/var/www/shop"] button', { hasText: "Copy now" }).click();
    await page.waitForFunction(() => document.querySelector('.fl-dir.bad[data-path="/var/www/shop"]')?.open, null, { timeout: 15000 });
    // A periodic run that starts at the quarter hour meets the staged stop too
    // and is "trying again" for a moment: wait for the stop's own words.
    await page.waitForFunction(() => /1,200 of this server's 3,000 entries/.test(document.querySelector(".fl-dir.bad .fl-detail")?.textContent || ""), null, { timeout: 20000 });
    assert.match(await text(page, ".fl-dir.bad .fl-detail"), /1,200 of this server's 3,000 entries are no longer on the master\. That is more than one run removes by itself\. Nothing was changed\./);
    assert.ok(await page.locator("#dot-files").isVisible());
    assert.equal(await page.evaluate(() => qvFilesLine.s), "bad");
    await shot(page, "files-stop-light-1280");
    await assertAccessible(page, "files, a safety stop");
    await page.locator(".fl-dir.bad button", { hasText: "That is right: copy and remove" }).click();
    await page.waitForFunction(() => !document.querySelector(".fl-dir.bad"), null, { timeout: 20000 });
    await page.waitForFunction(() => !document.querySelector(".fl-now"), null, { timeout: 20000 });
    assert.ok(await page.locator("#dot-files").isHidden());

    // A failed action lands in the error line and changes nothing.
    await r.admin("POST", "/admin/faults", { scope: "api", path: "/files/sync", status: 500, body: '{"error":"disk full"}', times: 1 });
    await page.locator("button", { hasText: "Copy all now" }).click();
    await page.waitForFunction(() => document.querySelector("#files-text .err")?.textContent === "disk full");

    // Adding: the master's discovery, a typed path with a trailing "/", both servers.
    await page.locator("button", { hasText: "Add a directory" }).click();
    await page.locator('#fl-add input[value="/var/www/blog"]').check();
    assert.ok(await page.locator('#fl-add input[value="/var/www"]').isDisabled());
    assert.ok(await page.locator('#fl-add input[value="/var/www/shop"]').count() === 0, "a named directory is not offered again");
    await page.locator('#fl-add input[name="path"]').fill("  /var/www/site/ ");
    assert.equal(await page.locator('#fl-add input[name="exclude"]').inputValue(), "cache, *.tmp, *.log");
    assert.ok(await page.locator('#fl-add input[name="mirror"]').isChecked());
    await page.locator("#fl-add button[type=submit]").click();
    await page.waitForFunction(() => document.querySelectorAll(".fl-dir").length === 4);
    for (const agent of ["db1", "db2"]) {
      const f = await c.api("GET", "/s/" + agent + "/api/v1/files");
      assert.deepEqual(f.body.settings.sets.map((s) => s.path), ["/var/www/shop", "/srv/uploads", "/var/www/blog", "/var/www/site"], agent);
      assert.deepEqual(f.body.settings.sets[3].exclude, ["cache", "*.tmp", "*.log"]);
    }
    // Stopping one removes it on both servers.
    await page.locator('.fl-dir[data-path="/var/www/site"] summary').click();
    await page.locator('.fl-dir[data-path="/var/www/site"] button', { hasText: "Stop copying this directory" }).click();
    await page.waitForFunction(() => document.getElementById("toast").textContent === "No longer copied. The files stay where they are, on both servers.");
    assert.equal((await c.api("GET", "/s/db2/api/v1/files")).body.settings.sets.length, 3);
    await shot(page, "files-light-1280");
    p.assertClean("files");
    await p.close();
  });

  test("files: an agent with nothing named, the speed measurement and the form's paths, as tables", async () => {
    await m.stage("/admin/files", { role: "standalone", sets: null });
    const p = await dashboard("/s/db1/#/files", { colorScheme: "dark", viewport: { width: 700, height: 900 } });
    const { page } = p;
    await page.waitForFunction(() => document.querySelector(".fl-dirs p")?.textContent === "No directories yet.");
    assert.match(await text(page, "#files-text"), /^Directories of the web server/);
    assert.equal(await page.evaluate(() => qvFilesLine), null);
    const got = await page.evaluate(() => {
      fl.speed = null;
      const MiB = 1048576;
      const rates = [flMeasure("/a", 0, 1000), flMeasure("/a", 10 * MiB, 3000), flMeasure("/a", 30 * MiB, 5000), flMeasure("/a", 31 * MiB, 5500), flMeasure("/b", 0, 6000)];
      return {
        rates: rates.map((r) => r / MiB),
        paths: flFormPaths(["/var/www/blog"], " /var/www/site/ "),
        none: flFormPaths([], "   "),
        excl: flSplitExcludes(" cache, ,*.tmp,"),
        dur: [0.2, 89, 90, 5399, 5400, 9000].map(flDuration),
      };
    });
    // Two drawings 2 s apart with 10 MiB more give 5 MiB/s; the next averages half and half.
    assert.deepEqual(got.rates, [0, 5, 7.5, 7.5, 0]);
    assert.deepEqual(got.paths, ["/var/www/blog", "/var/www/site"]);
    assert.deepEqual(got.none, []);
    assert.deepEqual(got.excl, ["cache", "*.tmp"]);
    assert.deepEqual(got.dur, ["1 s", "89 s", "2 min", "90 min", "1.5 h", "2.5 h"]);
    await shot(page, "files-empty-dark-700");
    p.assertClean("files empty");
    await p.close();
    await m.admin("DELETE", "/admin/files");
  });

  test("activity: figures against the series, the heat map's busiest cell, databases, ranges and a failure", async () => {
    const seed = 7;
    const nowS = Math.floor(Date.now() / 1000) - 90;
    await r.stage("/admin/stats", { seed, now_s: nowS });
    const p = await dashboard("/s/db2/#/activity");
    const { page } = p;
    await page.waitForFunction(() => snap && snap.role === "replica" && act.stats && act.stats.range === "24h");
    await page.waitForFunction(() => document.querySelector("#act-tiles .tile-k")?.textContent === "Data replicated");
    const day = expected(nowS, 86400, seed);
    const hours = day.minutes / 60;
    const want = await page.evaluate((e) => [
      bytes(e.bytes), fmtInt(e.trx), bytes(e.bytes / e.hours), Tn(Math.round(e.trx / e.hours), "{n} transaction", "{n} transactions"),
      bytes(e.bytes / e.minutes), fmtRate(e.rows / e.minutes) + " rows changed", fmtInt(e.behind) + " trx",
    ], { ...day, hours, hourly: null });
    const tiles = await page.$$eval("#act-tiles .tile", (ts) => ts.map((t) => [...t.children].map((c) => c.textContent)));
    assert.deepEqual(tiles.map((t) => t[0]), ["Data replicated", "Transactions", "Average per hour", "Average per minute", "Busiest minute", "Tunnel traffic", "Furthest behind"]);
    assert.deepEqual([tiles[0][1], tiles[1][1], tiles[2][1], tiles[2][2], tiles[3][1], tiles[3][2], tiles[6][1]], want);
    assert.equal(tiles[0][2], "in the last 24 hours");
    assert.match(await text(page, "#act-sub"), /^What arrived from the master and was applied on this node, counted every minute since .+, kept for 30 days\.$/);
    assert.equal(await text(page, "#act-chart-title"), "Data replicated to this node");
    assert.match(await text(page, "#act-chart-sub"), /^Bytes per 10 minutes;/);
    assert.equal(await page.locator("#act-plot rect.bar.busiest").count(), 1);
    assert.match(await page.locator("#act-plot .busiest-label").textContent(), /^busiest /);

    // 30 days: the heat map's darkest cell is the weekday and hour with the
    // largest average per occurrence, in the browser's time zone.
    await page.locator('#act-tabs button[data-range="30d"]').click();
    await page.waitForFunction(() => act.stats && act.stats.range === "30d" && !document.getElementById("heat-fig").hidden);
    const month = expected(nowS, 30 * 86400, seed);
    const sum = new Map(), count = new Map();
    for (const [ts, b] of month.hourly) {
      const d = new Date(ts * 1000);
      const key = ((d.getDay() + 6) % 7) + "/" + d.getHours();
      sum.set(key, (sum.get(key) || 0) + b);
      count.set(key, (count.get(key) || 0) + 1);
    }
    let best = null, bestAvg = -1;
    for (const [k, v] of sum) if (v / count.get(k) > bestAvg) { bestAvg = v / count.get(k); best = k; }
    const darkest = await page.$$eval(".heat-grid .heat-cell.h5", (cs) => cs.map((c) => c.dataset.d + "/" + c.dataset.h));
    assert.ok(darkest.includes(best), best + " among " + darkest.join(" "));
    assert.match(await page.locator(`.heat-grid .heat-cell[data-d="${best.split("/")[0]}"][data-h="${best.split("/")[1]}"]`).getAttribute("title"), / per hour$/);
    assert.equal(await page.locator(".heat-legend .heat-cell").count(), 6);
    // The chart in words: its busiest bar, when and how much.
    assert.match(await page.textContent("#act-chart-said"), /^busiest .+: [\d.,]+ (B|KiB|MiB|GiB) of data$/);
    // The map's name says in words which hour is the busiest: one of the darkest cells.
    const darkTitles = await page.$$eval(".heat-grid .heat-cell.h5", (cs) => cs.map((c) => "When it is busy. Busiest: " + c.title));
    assert.ok(darkTitles.includes(await page.getAttribute(".heat-grid", "aria-label")));
    const month30 = await page.evaluate(() => act.stats.totals.binlog_bytes);
    assert.equal(month30, month.bytes);

    // Databases: shares with "<1", picking one shows its tables, picking again all.
    assert.match(await text(page, "#where-sub"), /counted on db1 \(the master\)/);
    assert.equal(await page.locator('#db-bars .bar-row[data-db="audit"] .bar-num').textContent().then((t) => t.endsWith(", <1%")), true);
    await page.locator('#db-bars .bar-row[data-db="wiki"]').click();
    assert.equal(await text(page, "#tbl-title"), "Busiest tables in wiki");
    assert.deepEqual(await page.$$eval("#tbl-bars .bar-name", (n) => n.map((x) => x.textContent)), ["pages", "revisions"]);
    await page.locator('#db-bars .bar-row[data-db="wiki"]').press("Enter");
    assert.equal(await text(page, "#tbl-title"), "Busiest tables");
    // The list is drawn again under the keyboard: the focus stays on the row picked.
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-db")), "wiki");
    await page.locator('#db-bars .bar-row[data-db="crm"]').click();
    await page.locator('#act-tabs button[data-range="1h"]').click();
    await page.waitForFunction(() => act.stats && act.stats.range === "1h");
    assert.equal(await page.evaluate(() => act.db), null);
    assert.equal(await text(page, "#tbl-title"), "Busiest tables");
    await shot(page, "activity-light-1280");

    // A failed read: one tile, its text untranslated.
    await r.admin("POST", "/admin/faults", { scope: "api", path: "/stats", status: 503, body: '{"error":"statistics are being rebuilt"}' });
    await page.locator('#act-tabs button[data-range="7d"]').click();
    await page.waitForFunction(() => document.querySelector("#act-tiles .tile-k")?.textContent === "Statistics unavailable");
    assert.equal(await page.locator("#act-tiles .tile").count(), 1);
    assert.equal(await text(page, "#act-tiles .tile-s"), "statistics are being rebuilt");
    await r.admin("DELETE", "/admin/faults");
    p.assertClean("activity");
    await p.close();
  });
});
