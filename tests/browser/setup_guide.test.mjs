// The setup guide in Chromium against a real console and stand-in agents:
// "New replication" on the console page pairs two fresh servers and opens
// the guide on the target at the check step; a failing check is fixed from
// the page (one fix waits for a MariaDB restart); a blocking plan cannot
// start; the copy runs through its phases to done, and the console's
// overview then shows the pair. A copy that fails midway leads back to the
// plan. On two other servers the master side hands out a token and the
// replica side pastes it.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, openPage, loginThroughGate, shot } from "./fixture.mjs";
import { assertAccessible, recordSpoken, spoken } from "./a11y.mjs";

describe("setup guide", { timeout: 240000 }, () => {
  let c, db1, db2, db3, db4, browser;

  before(async () => {
    c = await startConsole();
    [db1, db2, db3, db4] = await Promise.all([
      startAgent("db1", "127.0.0.41", ["--role", "standalone"]),
      startAgent("db2", "127.0.0.42", ["--role", "standalone"]),
      startAgent("db3", "127.0.0.43", ["--role", "standalone"]),
      startAgent("db4", "127.0.0.44", ["--role", "standalone"]),
    ]);
    await c.login();
    for (const a of [db1, db2, db3, db4]) await c.add(a);
    // Short copies: every phase lasts 1.2 s, long enough for the page (which
    // reads the job once a second) to draw the longer ones even under load.
    for (const a of [db2, db4]) await a.stage("/admin/seed", { phase_ms: 1200 });
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([db1, db2, db3, db4, c].filter(Boolean).map((p) => p.stop()));
  });

  async function consolePage(options) {
    const p = await openPage(browser, c.url, options);
    await p.page.goto(c.url + "/");
    await loginThroughGate(p.page);
    return p;
  }
  const stepNow = (page) => page.textContent("#stepper li.now");
  const waitStep = (page, label) => page.waitForFunction((l) => {
    const li = document.querySelector("#stepper li.now");
    return li && li.textContent.includes(l);
  }, label, { timeout: 15000 });
  const colText = (page, id) => page.textContent(id);

  test("console pairs two fresh servers; checks fixed from the page; blocking plan; copy to done; overview shows the pair", async () => {
    await db1.stage("/admin/mariadb", { failing: ["binlog_format", "log_bin", "log_slave_updates"] });
    await db2.stage("/admin/mariadb", { failing: ["gtid_strict_mode"] });
    const p = await consolePage();
    const { page } = p;
    await page.locator("#new-btn").click();
    await page.selectOption("#new-src", "db1");
    await page.selectOption("#new-dst", "db2");
    await page.locator("#new-go").click();
    // The console pairs them and opens the target's guide at the check step.
    await page.waitForURL((u) => u.pathname === "/s/db2/", { timeout: 60000 });
    await waitStep(page, "Check MariaDB");
    assert.equal(await page.evaluate(() => location.hash), "");
    assert.equal(await page.getAttribute("body", "data-view"), "wizard");
    assert.ok(!(await page.isVisible("#ztabs")));
    assert.ok(!(await page.isVisible("#setup-btn")));
    assert.deepEqual(await page.$$eval("#stepper li", (l) => l.map((x) => x.className)), ["done", "done", "now", "", "", ""]);
    assert.equal(await page.$$eval("#stepper li.done button", (b) => b.length), 2);
    assert.equal(await page.getAttribute("#stepper li.now", "aria-current"), "step");

    // The server with the data first; db1 has two blocking problems and one advice.
    await page.waitForFunction(() => !document.querySelector(".wiz-asking"));
    assert.deepEqual(await page.$$eval(".wiz-col h3", (h) => h.map((x) => x.textContent)),
      ["db1, has the data", "db2, will hold the copy"]);
    const peerCol = await colText(page, "#wiz-col-peer");
    assert.match(peerCol, /2 problems to fix/);
    assert.match(peerCol, /Row-based binary log format.*Now MIXED, needs ROW/);
    assert.match(peerCol, /Advice, does not block replication/);
    assert.match(await colText(page, "#wiz-col-local"), /1 problem to fix.*Strict GTID mode.*Now OFF, needs ON/);
    // Both results are spoken once they are in.
    await page.waitForFunction(() => document.getElementById("wiz-say").textContent ===
      "db1, has the data: 2 problems to fix. db2, will hold the copy: 1 problem to fix");
    await assertAccessible(page, "guide, checks with problems");
    const cont = page.locator(".wiz-body .wiz-actions > button.primary", { hasText: "Continue" });
    assert.ok(await cont.isDisabled());
    await shot(page, "guide-step3-light-1280");

    // A fix that fails says why and leaves the step as it was.
    await db2.stage("/admin/mariadb", { fix_error: "cannot write 99-quorvantis.cnf: read-only file system" });
    await page.locator("#wiz-col-local button", { hasText: "Fix 1 automatically" }).click();
    await page.waitForFunction(() => document.getElementById("toast").textContent === "Fix failed: cannot write 99-quorvantis.cnf: read-only file system");
    assert.match(await colText(page, "#wiz-col-local"), /1 problem to fix/);
    await db2.stage("/admin/mariadb", { fix_error: "" });
    // This server's fix needs no restart.
    await page.locator("#wiz-col-local button", { hasText: "Fix 1 automatically" }).click();
    await page.waitForFunction(() => document.getElementById("toast").textContent === "Fixed");
    await page.waitForFunction(() => /Ready/.test(document.getElementById("wiz-col-local").textContent));
    await page.waitForFunction(() => document.getElementById("wiz-say").textContent ===
      "db1, has the data: 2 problems to fix. db2, will hold the copy: Ready");
    // The other server's fixes go through the console; one waits for a restart.
    await page.locator("#wiz-col-peer button", { hasText: "Fix 3 on db1" }).click();
    await page.waitForFunction(() => document.getElementById("toast").textContent === "Saved. Restart MariaDB on db1, then check again.");
    await page.waitForFunction(() => /1 problem to fix/.test(document.getElementById("wiz-col-peer").textContent));
    assert.match(await colText(page, "#wiz-col-peer"), /Binary log enabled/);
    assert.ok(await cont.isDisabled());
    await db1.admin("POST", "/admin/mariadb/restart");
    await page.locator("#wiz-body button", { hasText: "Check again" }).click();
    await page.waitForFunction(() => /Ready/.test(document.getElementById("wiz-col-peer").textContent));
    await page.waitForFunction(() => [...document.querySelectorAll(".wiz-actions button")].some((b) => b.textContent === "Continue" && !b.disabled));

    // A plan that cannot start: an older MariaDB and too little space here.
    await db2.stage("/admin/mariadb", { version: "10.6.18", free_bytes: 1048576 });
    await cont.click();
    await waitStep(page, "Review the plan");
    await page.waitForSelector(".wiz-plan");
    const blocked = await page.$$eval(".wiz-problems li.block", (l) => l.map((x) => x.textContent));
    assert.equal(blocked.length, 2, JSON.stringify(blocked));
    assert.match(blocked.join(" | "), /Not enough free space on db2: 1\.0 MiB free, about 3\.3 GiB needed/);
    assert.match(blocked.join(" | "), /MariaDB 10\.6\.18 on db2 is older than 10\.11\.6 on db1.*Upgrade MariaDB on db2 to 10\.11\.6 or newer/);
    // Blocking and advice are told in words, not by colour alone.
    assert.deepEqual(await page.$$eval(".wiz-problems li.block .wiz-kind", (l) => l.map((x) => x.textContent)), ["Blocks the copy", "Blocks the copy"]);
    assert.ok((await page.$$eval(".wiz-problems li.advice .wiz-kind", (l) => l.map((x) => x.textContent))).every((t) => t === "Advice, does not block the copy"));
    assert.match(await page.textContent("#wiz-body"), /Fix the problems that block the copy, then open this step again\./);
    await assertAccessible(page, "guide, a plan that cannot start");
    assert.equal(await page.locator("#wiz-replace").count(), 0);
    assert.ok(await page.locator("#wiz-start").isDisabled());
    await shot(page, "guide-step4-blocked-light-1280");

    // Fixed on the server; the step opened again through the stepper.
    await db2.stage("/admin/mariadb", { version: "10.11.6", free_bytes: 42949672960 });
    await page.locator("#stepper li.done button", { hasText: "Check MariaDB" }).click();
    await waitStep(page, "Check MariaDB");
    await page.waitForFunction(() => [...document.querySelectorAll(".wiz-actions button")].some((b) => b.textContent === "Continue" && !b.disabled));
    await cont.click();
    await page.waitForSelector(".wiz-plan");
    const plan = await page.$$eval(".wiz-plan dt, .wiz-plan dd", (l) => l.map((x) => x.textContent));
    assert.deepEqual(plan, ["Copy from", "db1: MariaDB 10.11.6, 3 databases, about 3.0 GiB",
      "Into", "db2: MariaDB 10.11.6, data directory /var/lib/mysql",
      "Free space", "40.0 GiB (about 3.3 GiB needed)",
      "Databases copied", "shop, crm, analytics"]);
    assert.ok(await page.locator("#wiz-start").isDisabled());
    await page.locator("#wiz-replace").check();
    assert.ok(!(await page.locator("#wiz-start").isDisabled()));
    // Every drawing of the copy's progress is kept: the page reads the job
    // once a second, so a phase shorter than that under load may never be
    // drawn, and a test that looked only at the moment it happened to wake
    // up would miss it.
    await page.evaluate(() => {
      window.qvCopyDrawn = [];
      new MutationObserver(() => {
        const now = document.querySelector("#wiz-phases li.now .phase-name"), fill = document.querySelector(".wiz-bar-fill");
        if (!now || !fill) return;
        const seen = { phase: now.textContent, width: fill.style.width, value: fill.parentNode.getAttribute("aria-valuenow"), text: document.getElementById("wiz-bar-text").textContent,
          log: document.getElementById("wiz-log").textContent };
        const last = window.qvCopyDrawn[window.qvCopyDrawn.length - 1];
        if (!last || last.phase !== seen.phase || last.width !== seen.width) window.qvCopyDrawn.push(seen);
      }).observe(document.getElementById("wiz-body"), { childList: true, subtree: true, attributes: true, attributeFilter: ["style"] });
    });
    await assertAccessible(page, "guide, a plan ready to start");
    await recordSpoken(page, ["wiz-say"]);
    await page.locator("#wiz-start").click();

    // The copy through its phases.
    await waitStep(page, "Copy the data");
    await page.waitForSelector("#wiz-phases li.now");
    await assertAccessible(page, "guide, a copy under way");
    await waitStep(page, "Done");
    const drawn = await page.evaluate(() => window.qvCopyDrawn);
    const order = ["Prepare", "Copy snapshot", "Apply redo log", "Swap data directory", "Start replication", "Replicating"];
    const at = drawn.map((d) => order.indexOf(d.phase));
    assert.ok(at.every((i, k) => i >= 0 && (k === 0 || i >= at[k - 1])), "phases out of order: " + JSON.stringify(drawn));
    const streaming = drawn.find((d) => d.phase === "Copy snapshot" && parseFloat(d.width) > 0);
    assert.ok(streaming, "the snapshot's progress was never drawn: " + JSON.stringify(drawn));
    assert.match(streaming.text, /^\S+ \S+ of about 1\.5 GiB, \S+ \S+ over the network$/);
    assert.match(streaming.log, /receiving snapshot from db1/);
    assert.equal(drawn[drawn.length - 1].width, "100%");
    // The bar's value follows its width.
    assert.ok(drawn.every((d) => Math.abs(parseFloat(d.width) - Number(d.value)) <= 0.5), JSON.stringify(drawn));
    // Each phase is spoken once, as it begins, in order; the snapshot by quarters.
    const said = await spoken(page, "wiz-say");
    const saidPhases = said.filter((t) => order.includes(t));
    assert.deepEqual(saidPhases, [...new Set(saidPhases)], "a phase spoken twice: " + JSON.stringify(said));
    assert.ok(saidPhases.every((t, k) => k === 0 || order.indexOf(t) > order.indexOf(saidPhases[k - 1])), JSON.stringify(said));
    assert.ok(saidPhases.includes("Replicating"), JSON.stringify(said));
    const quarters = said.filter((t) => t.startsWith("Copy snapshot: ")).map((t) => Math.floor(parseFloat(t.slice(15).replace(/,/g, "")) / 25));
    assert.deepEqual(quarters, [...new Set(quarters)], "a quarter spoken twice: " + JSON.stringify(said));
    assert.ok(at[at.length - 1] >= order.indexOf("Apply redo log"), JSON.stringify(drawn));
    assert.equal(await page.textContent("#wiz-body h2"), "db2 is now a live copy of db1.");
    await assertAccessible(page, "guide, done");
    await shot(page, "guide-step6-light-1280");
    await page.locator("#wiz-body button", { hasText: "Open the dashboard" }).click();
    await page.waitForFunction(() => document.body.getAttribute("data-view") === "overview");
    assert.ok(await page.isHidden("#wizard"));
    // Both agents changed roles: the console's overview shows the pair.
    await page.goto(c.url + "/");
    await page.waitForSelector('.pcard[data-pair="db1>db2"]', { timeout: 20000 });
    p.assertClean("console guide");
    await p.close();
  });

  test("a copy that fails midway keeps nothing claimed and leads back to the plan; dark and narrow", async () => {
    await db2.stage("/admin/seed", { phase_ms: 500, fail_at: "applying", error: "mariabackup exited with status 1: redo log corrupt" });
    const p = await consolePage({ colorScheme: "dark", viewport: { width: 700, height: 900 } });
    const { page } = p;
    // A plan the agent cannot build says why.
    await page.goto(c.url + "/s/db2/#/setup/db9/4");
    await page.waitForFunction(() => /Could not build the plan: db9 is not paired for replication/.test((document.getElementById("wiz-body") || {}).textContent), null, { timeout: 15000 });
    await assertAccessible(page, "guide, a plan the agent cannot build");
    // A server this one cannot ask about its checks.
    await page.goto(c.url + "/s/db2/#/setup/db9/3");
    await page.waitForFunction(() => /Could not reach db9: .*db9.*\. Is its agent running and the tunnel up\?/.test((document.getElementById("wiz-col-peer") || {}).textContent), null, { timeout: 15000 });
    assert.ok(await page.locator("#wiz-body .wiz-actions button", { hasText: "Continue" }).isDisabled());
    await page.waitForFunction(() => /^db9, has the data: Could not reach db9: .*\. db2, will hold the copy: /.test(document.getElementById("wiz-say").textContent));
    await assertAccessible(page, "guide, a server that does not answer");
    await page.goto(c.url + "/s/db2/#/setup/db1/4");
    await waitStep(page, "Review the plan");
    assert.equal(await page.evaluate(() => location.hash), "");
    await page.waitForSelector("#wiz-replace");
    await shot(page, "guide-step4-dark-700");
    await page.locator("#wiz-replace").check();
    // A start the agent refuses stays on the plan.
    const failing = { phase_ms: 500, fail_at: "applying", error: "mariabackup exited with status 1: redo log corrupt" };
    await db2.stage("/admin/seed", { ...failing, refuse: "another copy is being prepared" });
    await page.locator("#wiz-start").click();
    await page.waitForFunction(() => document.getElementById("toast").textContent === "Copy did not start: another copy is being prepared");
    assert.match(await stepNow(page), /Review the plan/);
    await db2.stage("/admin/seed", failing);
    await page.locator("#wiz-start").click();
    await waitStep(page, "Copy the data");
    await page.waitForSelector("#wiz-phases li.failed", { timeout: 15000 });
    assert.deepEqual(await page.$$eval("#wiz-phases li", (l) => l.map((x) => x.className)), ["done", "done", "failed", "", "", ""]);
    // Each pill's state is in words too.
    assert.deepEqual(await page.$$eval("#wiz-phases li", (l) => l.map((x) => [...x.children].filter((c) => !c.matches(".vh")).map((c) => c.textContent).join(""))),
      ["\u2713 Prepare", "\u2713 Copy snapshot", "\u2717 Apply redo log", "Swap data directory", "Start replication", "Replicating"]);
    assert.deepEqual(await page.$$eval("#wiz-phases li .vh", (l) => l.map((x) => x.textContent)), [", done", ", done", ", failed", ", to come", ", to come", ", to come"]);
    assert.equal(await page.textContent("#wiz-phases li.failed .phase-name"), "Apply redo log");
    await page.waitForFunction(() => document.getElementById("wiz-say").textContent === "The copy failed during “Apply redo log”; the previous data was kept.");
    await assertAccessible(page, "guide, a failed copy, dark and narrow");
    assert.match(await page.textContent("#wiz-log"), /redo log corrupt/);
    assert.match(await page.textContent("#wiz-end"), /The copy failed; the previous data was kept\. The log above says where it stopped\./);
    await shot(page, "guide-step5-failed-dark-700");
    // Nothing moves on to done.
    await page.waitForTimeout(1500);
    assert.match(await stepNow(page), /Copy the data/);
    await page.locator("#wiz-end button", { hasText: "Back to the plan" }).click();
    await waitStep(page, "Review the plan");
    await db2.stage("/admin/seed", { phase_ms: 600, fail_at: "" });
    p.assertClean("failed copy");
    await p.close();
  });

  test("without the console's pairing: the master side's token and the replica side's paste", async () => {
    // db4 reports itself behind NAT.
    await db4.stage("/admin/dashboard", { snapshot: { node: { network: { behind_nat: true, nat_reason: "private address" } } } });
    const pm = await consolePage({ permissions: ["clipboard-read", "clipboard-write"] });
    const pr = await consolePage({ viewport: { width: 700, height: 900 } });
    await pm.page.goto(c.url + "/s/db3/");
    await pr.page.goto(c.url + "/s/db4/");
    for (const { page } of [pm, pr]) {
      await page.waitForFunction(() => snap && snap.node);
      await page.locator("#setup-btn").click();
      await waitStep(page, "Choose roles");
      // A standalone server: no role chosen, Continue disabled.
      assert.ok(await page.locator("#wiz-body .wiz-actions button", { hasText: "Continue" }).isDisabled());
    }
    assert.match(await pm.page.textContent("#wiz-body"), /db3 accepts incoming connections \(.+\)\. The other server can be at home or in an office behind NAT\./);
    assert.match(await pr.page.textContent("#wiz-body"), /db4 is behind NAT \(private address\)\. That is fine: it connects out to the other server, which needs a public address\./);
    await shot(pm.page, "guide-step1-light-1280");
    await assertAccessible(pm.page, "guide, choosing roles");
    await pm.page.locator(".wiz-choice", { hasText: "This server has the data" }).click();
    assert.equal(await pm.page.getAttribute(".wiz-choice >> nth=0", "aria-pressed"), "true");
    // No listen port reported: the firewall names the default; behind NAT the master side says what that means.
    await db3.stage("/admin/dashboard", { snapshot: { node: { network: { listen_port: 0 } } } });
    await pm.page.waitForFunction(() => snap.node.network.listen_port === 0);
    await pm.page.locator("#wiz-body .wiz-actions button", { hasText: "Continue" }).click();
    await waitStep(pm.page, "Connect the servers");
    assert.match(await pm.page.textContent("#wiz-body"), /arrive on UDP 51820\.[\s\S]*ufw allow 51820\/udp/);
    await db3.stage("/admin/dashboard", { snapshot: { node: { network: { behind_nat: true } } } });
    await pm.page.waitForFunction(() => snap.node.network.behind_nat === true);
    await pm.page.locator("#stepper li.done button", { hasText: "Choose roles" }).click();
    await pm.page.locator("#wiz-body .wiz-actions button", { hasText: "Continue" }).click();
    assert.match(await pm.page.textContent("#wiz-body"), /2\. Network.*db3 is behind NAT, so the server that will hold the copy must accept incoming connections\./);
    assert.doesNotMatch(await pm.page.textContent("#wiz-body"), /ufw/);
    await db3.admin("DELETE", "/admin/dashboard");
    await pm.page.waitForFunction(() => snap.node.network.behind_nat === false && snap.node.network.listen_port > 0);
    await pm.page.locator("#stepper li.done button", { hasText: "Choose roles" }).click();
    await pm.page.locator("#wiz-body .wiz-actions button", { hasText: "Continue" }).click();
    await waitStep(pm.page, "Connect the servers");
    const body = await pm.page.textContent("#wiz-body");
    assert.match(body, /1\. Install Quorvantis on the other server/);
    assert.match(body, /install -m 0755 quorvantis \/usr\/local\/bin\/quorvantis/);
    assert.match(body, /2\. Let the other server reach db3/);
    const port = await pm.page.evaluate(() => snap.node.network.listen_port);
    assert.match(body, new RegExp("ufw allow " + port + "/udp"));
    await pm.page.locator("#wiz-token-btn").click();
    await pm.page.waitForSelector("#wiz-token-out pre");
    const token = (await pm.page.textContent("#wiz-token-out pre")).trim();
    assert.match(await pm.page.textContent("#wiz-token-out"), /Works once and expires in 10 min\./);
    assert.match(await pm.page.textContent("#wiz-token-out"), /Waiting for the other server to pair with db3/);
    await pm.page.locator("#wiz-token-out .wiz-copy").click();
    await pm.page.waitForFunction(() => document.getElementById("toast").textContent === "Copied");
    await shot(pm.page, "guide-step2-master-light-1280");
    await assertAccessible(pm.page, "guide, a pairing token handed out");

    await pr.page.locator(".wiz-choice", { hasText: "This server will hold the copy" }).click();
    // The checks without a paired server: nothing to check on the other side.
    await pr.page.evaluate(() => wizGo(3));
    await pr.page.waitForFunction(() => /Pair the servers first\./.test(document.getElementById("wiz-col-peer").textContent));
    assert.match(await pr.page.textContent("#wiz-col-peer h3"), /^the other server, has the data$/);
    await pr.page.waitForFunction(() => /Ready/.test(document.getElementById("wiz-col-local").textContent));
    assert.ok(await pr.page.locator("#wiz-body .wiz-actions button", { hasText: "Continue" }).isDisabled());
    await pr.page.locator("#stepper li.done button", { hasText: "Choose roles" }).click();
    await pr.page.locator("#wiz-body .wiz-actions button", { hasText: "Continue" }).click();
    await waitStep(pr.page, "Connect the servers");
    assert.match(await pr.page.textContent("#wiz-body"), /db4 is behind NAT: it will open the tunnel to the other server itself, so nothing needs to change on your router\./);
    // A bad token: the note says why, and the step stays usable.
    await pr.page.locator("#wiz-token").fill("not-a-token");
    await pr.page.locator("#wiz-pair").click();
    await pr.page.waitForFunction(() => /^Pairing failed: /.test(document.getElementById("wiz-pair-note").textContent));
    assert.match(await pr.page.getAttribute("#wiz-pair-note", "class"), /bad/);
    await shot(pr.page, "guide-step2-replica-light-700");
    await assertAccessible(pr.page, "guide, a token that does not pair, narrow");
    await pr.page.locator("#wiz-token").fill("  " + token + "\n");
    await pr.page.locator("#wiz-pair").click();
    await pr.page.waitForFunction(() => document.getElementById("wiz-pair-note").textContent === "Paired with db3. Bringing up the tunnel.");
    await waitStep(pr.page, "Check MariaDB");
    assert.deepEqual(await pr.page.$$eval(".wiz-col h3", (h) => h.map((x) => x.textContent)), ["db3, has the data", "db4, will hold the copy"]);
    // The master side sees the new peer within its wait and moves on.
    await waitStep(pm.page, "Check MariaDB");
    assert.match(await pm.page.textContent("#toast"), /db4 paired/);
    assert.deepEqual(await pm.page.$$eval(".wiz-col h3", (h) => h.map((x) => x.textContent)), ["db3, has the data", "db4, will hold the copy"]);
    await pm.page.waitForFunction(() => [...document.querySelectorAll(".wiz-actions button")].some((b) => b.textContent === "Continue" && !b.disabled));
    await pm.page.locator("#wiz-body .wiz-actions button", { hasText: "Continue" }).click();
    await waitStep(pm.page, "Review the plan");
    assert.match(await pm.page.textContent("#wiz-body h2"), /^Continue on db4$/);
    assert.match(await pm.page.textContent("#wiz-body"), /ssh -L 8443:127\.0\.0\.1:8443 db4/);
    // Opened again, the guide keeps its state; the connect step now names the paired server.
    await pm.page.locator("#wiz-close").click();
    await pm.page.waitForFunction(() => document.body.getAttribute("data-view") === "overview");
    await pm.page.locator("#setup-btn").click();
    await waitStep(pm.page, "Choose roles");
    assert.equal(await pm.page.getAttribute(".wiz-choice >> nth=0", "aria-pressed"), "true");
    assert.deepEqual(await pm.page.$$eval("#stepper li", (l) => l.map((x) => x.className)), ["now", "done", "done", "", "", ""]);
    await pm.page.locator("#stepper li.done button", { hasText: "Connect the servers" }).click();
    await pm.page.waitForSelector("#wiz-peer-select");
    assert.match(await pm.page.textContent("#wiz-body"), /db3 is already paired.*Pick the server to use, or pair another one below\..*Server that will hold the copy/);
    assert.deepEqual(await pm.page.$$eval("#wiz-peer-select option", (o) => o.map((x) => x.textContent)), ["db4 (online)"]);
    await pm.page.locator("#wiz-body button", { hasText: "Continue with this server" }).click();
    await waitStep(pm.page, "Check MariaDB");
    await pm.page.locator("#wiz-close").click();
    await pm.page.waitForFunction(() => document.body.getAttribute("data-view") === "overview");
    pm.assertClean("master side");
    pr.assertClean("replica side");
    await pm.close();
    await pr.close();
  });
});
