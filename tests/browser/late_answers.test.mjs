// Pages whose answers come late or keep failing, with the page's clock in
// the test's hand where minutes must pass: "Checked … ago" moving on, the
// advisor's "Check again" racing its own timer, an action's error line on
// the Files tab going after a minute, actions that run once however often
// they are clicked, and on the console page a console that did not answer
// at first, a bridge whose last try failed, a server stored through its
// bridge that does not answer yet, and a click that came before the first
// list of servers.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, loginThroughGate, startPairedConsole, startConsole, startAgent, launch, recode } from "./fixture.mjs";

const apiPath = (server, path) => "/s/" + server + "/api/v1" + path;

// Requests of the page to one path, counted as they are sent.
function countRequests(page, pathname, method) {
  const seen = { n: 0 };
  page.on("request", (q) => { if (q.method() === method && new URL(q.url()).pathname === pathname) seen.n++; });
  return seen;
}

// A page whose timers run on a clock the test moves (it runs on by itself
// until the test pauses it), logged in and opened at path.
async function openWithClock(browser, c, path) {
  const p = await openPage(browser, c.url);
  await p.page.clock.install();
  await p.page.goto(c.url + "/");
  await loginThroughGate(p.page);
  if (path) await p.page.goto(c.url + path);
  return p;
}

describe("dashboards when answers come late", { timeout: 300000 }, () => {
  let c, m, r, browser, fleet;

  before(async () => {
    fleet = await startPairedConsole();
    ({ c, m, r, browser } = fleet);
  });
  after(async () => { await fleet?.stop(); });

  test("advisor: 'Check again' wins over an older read of its timer, and 'Checked … ago' moves on", async () => {
    const p = await openWithClock(browser, c, "/s/db1/#/advisor");
    const { page } = p;
    const checked = () => page.textContent("#adv-box .adv-foot .muted");
    await page.locator("#adv-box .adv-foot .muted").waitFor({ timeout: 20000 });
    const first = Date.now();
    // Old enough that the earlier check no longer reads "just now".
    await page.waitForFunction((t) => Date.now() >= t + 6000, first, { timeout: 20000 });

    // The timer's read is answered with the earlier check but handed to the
    // page only after "Check again" has drawn a newer one.
    let release, fetched;
    const released = new Promise((res) => { release = res; });
    const got = new Promise((res) => { fetched = res; });
    await page.route((u) => u.pathname === apiPath("db1", "/advisor") && !u.search, async (route) => {
      const response = await route.fetch();
      fetched();
      await released;
      await route.fulfill({ response }).catch(() => {});
    }, { times: 1 });
    await page.evaluate(() => { advLoad(false); });
    await got;
    await page.click("#adv-box button:has-text('Check again')");
    await page.waitForFunction(() => document.querySelector("#adv-box .adv-foot .muted").textContent === "Checked just now.", null, { timeout: 15000 });
    // The older read goes on to ask the replica before it ends: once that
    // answer is in, the older read has done all it will do.
    const oldEnds = page.waitForResponse((q) => q.url().endsWith(apiPath("db2", "/advisor")), { timeout: 15000 });
    release();
    await oldEnds;
    await page.evaluate(() => new Promise((res) => setTimeout(res, 0)));
    assert.equal(await checked(), "Checked just now.", "the older check came back");

    // Three minutes of the page's time later, the line says so.
    await page.clock.pauseAt(new Date(Date.now() + 1000));
    await page.clock.runFor(180000);
    await page.clock.resume();
    await page.waitForFunction(() => /^Checked 3 min ago\.$/.test(document.querySelector("#adv-box .adv-foot .muted").textContent));
    p.assertClean("advisor");
    await p.close();
  });

  test("files: an action's error line goes with the first read a minute later", async () => {
    const p = await openWithClock(browser, c, "/s/db2/#/files");
    const { page } = p;
    try {
      await page.waitForFunction(() => document.querySelectorAll(".fl-dir").length > 0, null, { timeout: 20000 });
      await r.admin("POST", "/admin/faults", { scope: "api", path: "/files/sync", status: 500, body: '{"error":"the disk is full"}',
        content_type: "application/json", times: 1 });
      await page.click(".fl-buttons button:has-text('Copy all now')");
      await page.waitForFunction(() => /the disk is full/.test(document.querySelector("#files-box .err")?.textContent || ""), null, { timeout: 15000 });
      // Still there at the next reads within the minute...
      const reads = countRequests(page, apiPath("db2", "/files"), "GET");
      await page.clock.pauseAt(new Date(Date.now() + 1000));
      await page.clock.runFor(20000);
      assert.ok(await page.locator("#files-box .err").count() === 1, "the error went before its minute");
      // ... and gone after it, without any action of the user.
      const before = reads.n;
      await page.clock.runFor(60000);
      await page.clock.resume();
      await page.waitForFunction(() => !document.querySelector("#files-box .err"), null, { timeout: 20000 });
      assert.ok(reads.n > before, "a read cleared it");
      p.assertClean("files error line");
    } finally {
      await r.admin("DELETE", "/admin/faults");
      await p.close();
    }
  });

  test("taking over and saving what exists only here are sent once however often they are clicked", async () => {
    await r.stage("/admin/replication", { peer_online: false });
    const p = await openWithClock(browser, c, "/s/db2/#/switch");
    const { page } = p;
    try {
      await page.locator("#sw-confirm").waitFor({ timeout: 20000 });
      await page.fill("#sw-confirm", "db2");
      const takeovers = countRequests(page, apiPath("db2", "/replication/failover"), "POST");
      await page.evaluate(() => { for (let i = 0; i < 3; i++) document.getElementById("sw-promote").click(); });
      await page.waitForFunction(() => /This node is the master now/.test(document.getElementById("switch-box").textContent), null, { timeout: 30000 });
      assert.equal(takeovers.n, 1);

      await r.admin("DELETE", "/admin/switch");
      await r.stage("/admin/switch", { fence: { by: "db1", promoted_at: new Date(Date.now() - 60000).toISOString(), only_here: 2 } });
      await page.evaluate(() => swPoll());
      await page.locator("#sa-save").waitFor({ timeout: 15000 });
      const saves = countRequests(page, apiPath("db2", "/replication/only-here/save"), "POST");
      await page.evaluate(() => { for (let i = 0; i < 3; i++) document.getElementById("sa-save").click(); });
      await page.waitForFunction(() => /^Saved to /.test(document.getElementById("toast").textContent), null, { timeout: 15000 });
      assert.equal(saves.n, 1);
      p.assertClean("guards");
    } finally {
      await r.admin("DELETE", "/admin/switch");
      await r.admin("DELETE", "/admin/replication");
      await p.close();
    }
  });
});

describe("the console page when the console or a bridge does not answer", { timeout: 300000 }, () => {
  let c, alpha, charlie, browser;

  before(async () => {
    c = await startConsole();
    [alpha, charlie] = await Promise.all([
      startAgent("alpha", "127.0.0.2", ["--mariadb", "10.11.6"]),
      startAgent("charlie", "127.0.0.4", ["--role", "standalone"]),
    ]);
    await c.login();
    await c.add(alpha);
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([alpha, charlie, c].filter(Boolean).map((p) => p.stop()));
  });

  test("a console that did not answer at first is asked again", async () => {
    const p = await openPage(browser, c.url);
    const { page } = p;
    // The first question for the console's state finds nobody listening.
    await page.route((u) => u.pathname === "/console/api/state", (route) => route.abort("connectionrefused"), { times: 1 });
    await page.goto(c.url + "/");
    await page.waitForFunction(() => /^Console not answering: /.test(document.getElementById("ov-sum").textContent));
    await page.locator("#gate").waitFor({ state: "visible", timeout: 20000 });
    await loginThroughGate(page);
    await page.waitForFunction(() => document.getElementById("node-line").textContent === "1 server", null, { timeout: 20000 });
    // Chromium logs the refused request itself; that one is this test's doing.
    const refused = p.problems.findIndex((x) => /ERR_CONNECTION_REFUSED .*\/console\/api\/state$/.test(x));
    assert.ok(refused >= 0, JSON.stringify(p.problems));
    p.problems.splice(refused, 1);
    p.assertClean("state again");
    await p.close();
  });

  test("after a bridge's last try the waiting line gives way to the error", async () => {
    const p = await openWithClock(browser, c, null);
    const { page } = p;
    await page.click("#add-btn");
    await page.fill("#add-code", recode(await charlie.code(), { addr: "127.0.0.4:9" }));
    await page.click("#add-go");
    await page.locator(".bridge").waitFor({ timeout: 60000 });
    await page.click(".bridge button");
    await page.locator(".bridge .wait").waitFor();
    const waiting = await page.textContent(".bridge .wait");
    assert.equal(waiting, "Waiting for charlie to connect to alpha");
    // Each try asks the console again; its answer does not change while
    // charlie stays silent, so the first retry's answer stands for the rest.
    let recorded = null, tries = 0;
    await page.route((u) => u.pathname === "/console/api/servers", async (route) => {
      if (route.request().method() !== "POST") return route.fallback();
      tries++;
      if (!recorded) {
        const response = await route.fetch();
        recorded = { status: response.status(), headers: response.headers(), body: await response.body() };
      }
      await route.fulfill(recorded);
    });
    let answered = 0;
    page.on("response", (q) => { if (new URL(q.url()).pathname === "/console/api/servers" && q.request().method() === "POST") answered++; });
    const failed = () => page.evaluate(() => document.querySelector(".bridge > :last-child").classList.contains("bad"));
    await page.clock.pauseAt(new Date(Date.now() + 1000));
    // Ten minutes of retries, every 3 s of the page's time: the clock moves
    // on in small steps until each try has been answered.
    while (!(await failed())) {
      const next = answered + 1;
      for (let k = 0; answered < next; k++) {
        assert.ok(k < 200, "no try after " + answered + " answers");
        await page.clock.runFor(500);
        if (answered < next) await new Promise((res) => setTimeout(res, 10));
      }
      assert.ok(answered <= 201, "tries go on after the last");
    }
    await page.clock.resume();
    assert.ok(recorded && recorded.status === 409, "the console's answer: " + (recorded && recorded.status));
    assert.match(await page.textContent(".bridge > :last-child"), /^cannot reach charlie at 127\.0\.0\.4:9/);
    assert.equal(tries, 200);
    p.assertClean("bridge");
    await p.close();
  });

  test("a server stored through its bridge but not answering yet (202) is an error on the waiting line, not an added server", async () => {
    // charlie's control API refuses every call: once charlie has connected
    // out to alpha the console stores it, but cannot talk to it yet.
    await charlie.admin("POST", "/admin/faults", { scope: "api", path: "/about", status: 503, body: '{"error":"starting up"}' });
    const p = await openPage(browser, c.url);
    const { page } = p;
    try {
      await page.goto(c.url + "/");
      await loginThroughGate(page);
      await page.click("#add-btn");
      await page.fill("#add-code", recode(await charlie.code(), { addr: "127.0.0.4:9" }));
      await page.click("#add-go");
      await page.locator(".bridge").waitFor({ timeout: 60000 });
      await page.click(".bridge button");
      await page.locator(".bridge .cmd").waitFor();
      const command = await page.textContent(".bridge .cmd");
      const stored = page.waitForResponse((q) => new URL(q.url()).pathname === "/console/api/servers" &&
        q.request().method() === "POST" && q.status() === 202, { timeout: 90000 });
      const ran = await charlie.admin("POST", "/admin/pair", { token: command.split(" ").pop() });
      assert.equal(ran.status, 200, JSON.stringify(ran.body));
      await stored;
      await page.waitForFunction(() => document.querySelector(".bridge > :last-child").classList.contains("bad"), null, { timeout: 30000 });
      assert.match(await page.textContent(".bridge > :last-child"), /cannot talk to it yet/);
      assert.ok(await page.isVisible("#add-dlg"), "the dialog stays open");
      assert.notEqual(await page.textContent("#toast"), "charlie added, through alpha");
      // The stored server shows in the list.
      await page.waitForFunction(() => [...document.querySelectorAll("#srv-list .srv-name")].some((n) => n.textContent === "charlie"), null, { timeout: 15000 });
      p.assertClean("bridge 202");
    } finally {
      await p.close();
      await c.api("DELETE", "/console/api/servers/charlie");
      await charlie.admin("DELETE", "/admin/faults");
    }
  });

  test("'New replication' clicked before the first server list came waits for the list instead of asking for servers", async () => {
    await c.add(charlie);
    const p = await openPage(browser, c.url);
    const { page } = p;
    try {
      // The first list of servers is held back until the button was clicked.
      let release, first = true;
      const released = new Promise((res) => { release = res; });
      await page.route((u) => u.pathname === "/console/api/overview", async (route) => {
        if (first) { first = false; await released; }
        await route.fallback();
      });
      await page.goto(c.url + "/");
      await loginThroughGate(page);
      await page.click("#new-btn");
      release();
      await page.locator("#new-dlg").waitFor({ timeout: 30000 });
      assert.deepEqual(await page.$$eval("#new-src option", (o) => o.map((x) => x.value)), ["alpha", "charlie"]);
      assert.notEqual(await page.textContent("#toast"), "Add at least two servers first.");
      p.assertClean("early click");
    } finally {
      await p.close();
      await c.api("DELETE", "/console/api/servers/charlie");
    }
  });
});
