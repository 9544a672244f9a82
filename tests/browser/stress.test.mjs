// The dashboard when answers come late, out of order or not at all, in
// Chromium through the console against a master (db1) and its replica (db2)
// as stand-in agents: a tab that recovers after an agent swallowed one of
// its requests, times an agent sent that cannot be read, the History tab
// reading while a put-back job ends, double clicks on actions, overlapping
// reads of the switch state, the configuration check that fails to read,
// the setup guide after it was closed, and a hidden page.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openLoggedIn, openPage, loginThroughGate, startPairedConsole } from "./fixture.mjs";

describe("pages under stress", { timeout: 400000 }, () => {
  let c, m, r, browser, fleet;

  before(async () => {
    fleet = await startPairedConsole();
    ({ c, m, r, browser } = fleet);
  });
  after(async () => { await fleet?.stop(); });

  const dashboard = (path, options) => openLoggedIn(browser, c, path, options);
  const apiPath = (server, path) => "/s/" + server + "/api/v1" + path;
  // Requests of the page to one agent path, counted as they are sent.
  function countRequests(page, server, path, method = "GET") {
    const seen = { n: 0 };
    page.on("request", (q) => {
      if (q.method() === method && new URL(q.url()).pathname === apiPath(server, path)) seen.n++;
    });
    return seen;
  }
  // Holds the page's next answer for one path until release() (the answer
  // itself is the agent's, fetched when the request was made).
  async function holdNextAnswer(page, server, path) {
    let release, fetched;
    const released = new Promise((res) => { release = res; });
    const got = new Promise((res) => { fetched = res; });
    await page.route((u) => u.pathname === apiPath(server, path), async (route) => {
      const response = await route.fetch();
      fetched();
      await released;
      await route.fulfill({ response }).catch(() => {});  // the page may have given up on it
    }, { times: 1 });
    return { release, fetched: got };
  }
  async function until(what, check, ms = 30000) {
    const end = Date.now() + ms;
    for (;;) {
      const v = await check();
      if (v) return v;
      if (Date.now() > end) assert.fail("waited in vain for " + what);
      await new Promise((res) => setTimeout(res, 200));
    }
  }
  const faultsApplied = async (agent) => (await agent.admin("GET", "/admin/counters")).body.faults_applied;

  test("files: unreadable times show as ?, and the tab recovers after the agent swallowed one request", async () => {
    const p = await dashboard("/s/db2/#/files");
    const { page } = p;
    try {
    await page.waitForFunction(() => document.querySelectorAll(".fl-dir").length > 0, null, { timeout: 20000 });
    const report = (await r.admin("GET", "/admin/files")).body;
    assert.ok(Array.isArray(report.sets) && report.sets.length, JSON.stringify(report));
    const garbled = structuredClone(report);
    for (const s of garbled.sets) {
      // The stand-in copies every quarter of an hour: a report read at that
      // moment shows a run, which the line tells instead of the time.
      s.running = false;
      s.queued = false;
      s.as_of = "some day";
      if (s.last) { s.last.started = "soon"; s.last.finished = "later"; }
    }
    garbled.history = [{ start: "yesterday", seconds: 3, copied: 1, bytes: 10 }];
    garbled.now = "now-ish";
    await r.stage("/admin/files", garbled);
    await page.evaluate(() => flLoad());
    // The rest is drawn; what could not be read is marked.
    await page.waitForFunction(() => [...document.querySelectorAll("#files-box .tile")]
      .some((t) => /Files as of/.test(t.textContent) && t.querySelector(".tile-v").textContent === "?"), null, { timeout: 15000 });
    assert.equal(await page.locator(".fl-dir").count(), report.sets.length);
    assert.match(await page.evaluate(() => qvFilesLine.text), /as of \?$/);

    // The next read is swallowed midway: the agent starts its answer and
    // sends nothing more. The tab gives up on it and reads again.
    await r.admin("POST", "/admin/faults", { scope: "api", path: "/files", stall: true, delay_ms: 300000, times: 1 });
    const before = await faultsApplied(r);
    await page.evaluate(() => { flLoad(); });
    await until("the swallowed request", async () => (await faultsApplied(r)) > before);
    const fresh = structuredClone(report);
    fresh.sets.push({ path: "/srv/after-the-stall", as_of: "0001-01-01T00:00:00Z" });
    fresh.settings = structuredClone(report.settings || {});
    await r.stage("/admin/files", fresh);
    // Within the page's own time limit and one interval; the console would
    // have cut the answer off only after a minute.
    await page.waitForFunction(() => !!document.querySelector('.fl-dir[data-path="/srv/after-the-stall"]'), null, { timeout: 58000 });
    p.assertClean("files");
    } finally {
      await r.admin("DELETE", "/admin/files");
      await r.admin("DELETE", "/admin/faults");
      await p.close();
    }
  });

  test("files: the add form keeps what was typed through a load under way, and actions wait while it is open", async () => {
    const p = await dashboard("/s/db1/#/files");
    const { page } = p;
    await page.waitForFunction(() => document.querySelectorAll(".fl-dir").length > 0 && qvFilesLine, null, { timeout: 20000 });
    // Counts the replica's reports that have reached the page's code.
    await page.evaluate(() => {
      const call = api;
      window.qvRepReads = 0;
      api = async (...a) => {
        try { return await call(...a); } finally { if (a[0] === "/files" && a[2]) window.qvRepReads++; }
      };
    });
    const held = await holdNextAnswer(page, "db1", "/files");
    await page.evaluate(() => { flLoad(); });
    await held.fetched;
    await page.locator(".fl-buttons button", { hasText: "Add a directory" }).click();
    const typed = page.locator('#fl-add input[name="path"]');
    await typed.fill("/srv/typed-here");
    const reads = await page.evaluate(() => window.qvRepReads);
    held.release();
    await page.waitForFunction((n) => window.qvRepReads > n, reads, { timeout: 15000 });
    assert.equal(await typed.inputValue(), "/srv/typed-here", "the load wiped the form");
    assert.ok(await page.evaluate(() => document.activeElement && document.activeElement.name === "path"), "the focus left the form");
    // Actions that would redraw the tab wait until the form is closed.
    assert.ok(await page.locator(".fl-buttons button", { hasText: "Copy all now" }).isDisabled());
    assert.ok(await page.locator("#fl-minutes").isDisabled());
    await page.locator("#fl-add button", { hasText: "Cancel" }).click();
    await page.waitForFunction(() => !document.getElementById("fl-add"));
    // "Copy all now" also waits while a run goes, which the stand-in starts
    // every quarter of an hour; the interval's choice waits only for the form.
    assert.ok(await page.locator("#fl-minutes").isEnabled());
    assert.ok(await page.evaluate(() => {
      const all = [...document.querySelectorAll(".fl-buttons button")].find((b) => b.textContent === T("Copy all now"));
      const running = [...document.querySelectorAll(".fl-dir .fl-state")].some((x) => x.textContent === T("Copying now."));
      return !!all && all.disabled === running;
    }), "\"Copy all now\" waits for a run only");
    p.assertClean("add form");
    await p.close();
  });

  test("history: a put-back job that ends between two reads is never drawn beside the older status", async () => {
    await r.stage("/admin/history", { kept_days: 2, every: 1, restore_step_s: 1, rollback_step_s: 2, copy_s: 2 });
    const p = await dashboard("/s/db1/#/history");
    const { page } = p;
    await page.waitForFunction(() => hist.statusKnown && !!document.getElementById("hist-build"), null, { timeout: 20000 });
    // Flags the stale pair the moment it would be drawn.
    await page.evaluate(() => {
      window.qvStale = false;
      new MutationObserver(() => {
        if (hist.job && hist.job.phase === "done" && (document.getElementById("hist-rb-open") || document.getElementById("hist-restore"))) window.qvStale = true;
      }).observe(document.getElementById("hist-box"), { childList: true, subtree: true });
    });
    await page.click("#hist-build");
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "ready", null, { timeout: 20000 });
    await page.click("#hist-rb-open");
    await page.fill("#hist-rb-name", "db1");
    await page.click("#hist-rb-go");
    await page.waitForFunction(() => document.getElementById("hist-rb")?.dataset.phase === "running", null, { timeout: 15000 });
    // The next status answer is taken while the job runs and handed to the
    // page only once the job has ended.
    const held = await holdNextAnswer(page, "db2", "/history");
    await held.fetched;
    await until("the end of the job", async () => {
      const sw = await c.api("GET", apiPath("db2", "/replication/switch"));
      return sw.body && sw.body.job && sw.body.job.phase === "done";
    }, 60000);
    held.release();
    await page.waitForFunction(() => document.getElementById("hist-rb")?.dataset.phase === "done", null, { timeout: 20000 });
    await page.waitForFunction(() => !document.getElementById("hist-restore"), null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.qvStale), false, "an ended job was drawn beside the older status");
    p.assertClean("history race");
    await p.close();
  });

  test("double clicks send one request; a refused removal can be tried again", async () => {
    await r.stage("/admin/history", { kept_days: 2, every: 1, restore_step_s: 1, copy_s: 2 });
    const p = await dashboard("/s/db1/#/history");
    const { page } = p;
    await page.waitForFunction(() => hist.statusKnown && !!document.getElementById("hist-mark"), null, { timeout: 20000 });
    const marks = countRequests(page, "db1", "/history/markers", "POST");
    const copies = countRequests(page, "db2", "/history/copy", "POST");
    const builds = countRequests(page, "db2", "/history/restore", "POST");
    await page.fill("#hist-mark-name", "twice");
    await page.evaluate(() => { for (let i = 0; i < 2; i++) document.getElementById("hist-mark").click(); });
    await page.waitForFunction(() => hist.markName === "", null, { timeout: 15000 });
    await page.evaluate(() => { for (let i = 0; i < 2; i++) document.getElementById("hist-copy-now").click(); });
    await page.waitForFunction(() => !!document.getElementById("hist-run"), null, { timeout: 15000 });
    await page.evaluate(() => { for (let i = 0; i < 2; i++) document.getElementById("hist-build").click(); });
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "ready", null, { timeout: 20000 });
    assert.deepEqual([marks.n, copies.n, builds.n], [1, 1, 1]);

    // The agent refuses the first removal; the button comes back for a second try.
    await r.admin("POST", "/admin/faults", { scope: "api", path: "/history/restore/remove", status: 409, body: '{"error":"the second MariaDB is busy"}', times: 1 });
    await page.click("#hist-remove");
    await page.waitForFunction(() => /the second MariaDB is busy/.test(document.querySelector("#hist-back .hist-err")?.textContent || ""));
    await page.waitForFunction(() => document.getElementById("hist-remove") && !document.getElementById("hist-remove").disabled);
    await page.click("#hist-remove");
    await page.waitForFunction(() => !document.getElementById("hist-restore"), null, { timeout: 15000 });

    // "Go back to here" at the marker, clicked twice: one second MariaDB is built.
    const backs = countRequests(page, "db2", "/history/restore", "POST");
    const back = '#hist-box button[data-act="back"]';
    await page.waitForFunction((sel) => !!document.querySelector(sel), back, { timeout: 20000 });
    await page.evaluate((sel) => { for (let i = 0; i < 2; i++) document.querySelector(sel).click(); }, back);
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "ready", null, { timeout: 20000 });
    assert.equal(backs.n, 1);
    await page.click("#hist-remove");
    await page.waitForFunction(() => !document.getElementById("hist-restore"), null, { timeout: 15000 });
    await r.admin("DELETE", "/admin/faults");
    await r.admin("DELETE", "/admin/history");
    p.assertClean("double clicks");
    await p.close();
  });

  test("switch state: an older answer that arrives last does not bring back what a newer one ended", async () => {
    const p = await dashboard("/s/db2/#/switch");
    const { page } = p;
    await page.waitForFunction(() => !!document.getElementById("sw-switch") && !document.getElementById("sw-switch").disabled, null, { timeout: 20000 });
    // The Roles loop's next read (not the History tab's) is answered now and
    // handed to the loop only after the start's own read.
    await page.evaluate(() => {
      const call = api;
      window.qvHeld = false;
      api = (path, options, server) => {
        const answer = call(path, options, server);
        if (path !== "/replication/switch" || window.qvHeld || !/\bsw(Poll|Read)\b/.test(new Error().stack)) return answer;
        window.qvHeld = true;
        return answer.then((v) => new Promise((res) => { window.qvRelease = () => res(v); }));
      };
    });
    await page.waitForFunction(() => typeof window.qvRelease === "function", null, { timeout: 15000 });
    await page.click("#sw-switch");
    await page.click("#sw-yes");
    await page.waitForFunction(() => sw.state && sw.state.job && sw.state.job.kind === "switchover", null, { timeout: 15000 });
    // Flags the switch button drawn again while the started job still runs
    // (once it has ended, the button may show until the snapshot has the new roles).
    await page.evaluate(() => {
      window.qvBack = false;
      window.qvEnded = false;
      new MutationObserver(() => {
        const job = sw.state && sw.state.job;
        if (job && job.kind === "switchover" && job.phase !== "running") window.qvEnded = true;
        if (document.getElementById("sw-switch") && !window.qvEnded) window.qvBack = true;
      }).observe(document.getElementById("switch-box"), { childList: true, subtree: true });
    });
    await page.evaluate(() => window.qvRelease());
    await page.waitForFunction(() => window.qvBack || window.qvEnded, null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.qvBack), false, "the older answer brought the switch button back");
    p.assertClean("switch");
    await p.close();
  });

  test("a configuration check that cannot be read leaves no old list, no fix button and no green pill", async () => {
    await m.stage("/admin/mariadb", { failing: ["log_slave_updates"] });
    const p = await dashboard("/s/db1/#/advisor");
    const { page } = p;
    const fix = page.locator("#pf-acts button");
    await fix.waitFor({ timeout: 20000 });
    await page.waitForFunction(() => document.getElementById("pf-sum").getAttribute("data-ready") === "1");
    // The fix and the check after it both fail.
    await m.admin("POST", "/admin/faults", { scope: "api", path: "/mariadb/preflight", status: 500, body: '{"error":"mariadb does not answer"}', times: 2 });
    await fix.click();
    await page.waitForFunction(() => /Could not check MariaDB: mariadb does not answer/.test(document.getElementById("pf-sum").textContent), null, { timeout: 15000 });
    assert.equal(await page.locator("#pf-list li").count(), 0);
    assert.equal(await page.locator("#pf-acts button").count(), 0);
    await page.evaluate(() => qvConfigPill());
    assert.equal(await page.getAttribute("#pill-config", "data-s"), "bad");
    await m.admin("DELETE", "/admin/faults");
    await m.admin("DELETE", "/admin/mariadb");
    p.assertClean("config check");
    await p.close();
  });

  test("setup guide: one opening for two quick links, and a fix that ends after closing leaves it closed", async () => {
    await r.stage("/admin/mariadb", { failing: ["gtid_strict_mode"] });
    const p = await dashboard("/s/db2/");
    const { page } = p;
    await page.waitForFunction(() => !!snap);
    const peerChecks = countRequests(page, "db2", "/peers/db1/preflight");
    // Two links in quick succession, both before the guide's first look for the snapshot.
    await page.evaluate(async () => {
      const open = openWizard;
      window.qvOpened = 0;
      openWizard = (step) => { window.qvOpened++; return open(step); };
      for (let i = 0; i < 2; i++) {
        const changed = new Promise((res) => window.addEventListener("hashchange", res, { once: true }));
        location.hash = "#/setup/db1/3";
        await changed;
      }
    });
    await page.waitForFunction(() => !document.querySelector(".wiz-asking") && /1 problem to fix/.test(document.getElementById("wiz-col-local")?.textContent || ""), null, { timeout: 15000 });
    assert.equal(await page.evaluate(() => window.qvOpened), 1, "the guide opened once");
    assert.equal(peerChecks.n, 1);

    await r.admin("POST", "/admin/faults", { scope: "api", path: "/mariadb/preflight/fix", delay_ms: 1500, times: 1 });
    await page.locator("#wiz-col-local button", { hasText: "Fix 1 automatically" }).click();
    await page.click("#wiz-close");
    const draw = await page.evaluate(() => wiz.draw);
    await page.waitForFunction(() => document.getElementById("toast").textContent === "Fixed", null, { timeout: 15000 });
    assert.equal(await page.evaluate(() => wiz.draw), draw, "the closed guide was drawn again");
    assert.equal(await page.getAttribute("body", "data-view"), "overview");
    assert.equal(peerChecks.n, 1, "the closed guide asked again");
    await r.admin("DELETE", "/admin/mariadb");
    p.assertClean("guide");
    await p.close();
  });

  test("a hidden page asks rarely and catches up at once when shown", async () => {
    // The page's clock is ours: time stands still unless the test moves it.
    const p = await openPage(browser, c.url);
    const { page } = p;
    await page.clock.install();
    await page.goto(c.url + "/");
    await loginThroughGate(page);
    await page.goto(c.url + "/s/db1/");
    await page.waitForFunction(() => !!snap);
    await page.evaluate(() => {
      window.qvHidden = false;
      Object.defineProperty(document, "hidden", { configurable: true, get: () => window.qvHidden });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (window.qvHidden ? "hidden" : "visible") });
    });
    const snaps = countRequests(page, "db1", "/dashboard");
    const switches = countRequests(page, "db1", "/replication/switch");
    const switchAnswers = { n: 0 };
    page.on("requestfinished", (q) => { if (new URL(q.url()).pathname === apiPath("db1", "/replication/switch")) switchAnswers.n++; });
    page.on("requestfailed", (q) => { if (new URL(q.url()).pathname === apiPath("db1", "/replication/switch")) switchAnswers.n++; });
    await page.clock.pauseAt(new Date(Date.now() + 1000));
    await page.evaluate(() => { window.qvHidden = true; document.dispatchEvent(new Event("visibilitychange")); });
    const atHide = snaps.n;
    // Half a minute of the page's time while hidden: not one snapshot every 2 s.
    await page.clock.runFor(30000);
    await page.evaluate(() => fetch("/console/api/state"));  // requests sent meanwhile have been seen
    assert.ok(snaps.n - atHide <= 1, "snapshots while hidden: " + (snaps.n - atHide));
    // The switch state (the alert bar): its read under way is answered, and
    // the next one waits for the hidden pace...
    await until("the switch read under way", async () => switchAnswers.n >= switches.n &&
      await page.evaluate(() => typeof swLoop === "undefined" || (swLoop.slowed && !!swLoop.timer)));
    // ...and both catch up the moment the page shows, with the clock still standing.
    const shown = page.waitForRequest((q) => new URL(q.url()).pathname === apiPath("db1", "/dashboard"));
    const shownSwitch = page.waitForRequest((q) => new URL(q.url()).pathname === apiPath("db1", "/replication/switch"));
    await page.evaluate(() => { window.qvHidden = false; document.dispatchEvent(new Event("visibilitychange")); });
    await shown;
    await shownSwitch;
    await page.clock.resume();
    p.assertClean("hidden");
    await p.close();
  });
});
