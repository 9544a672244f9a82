// Switching roles in Chromium against a real console and two stand-in
// agents whose roles really change: a planned switch seen on both
// dashboards and in the console's overview, a switch that fails midway, a
// takeover with its typed confirmation, the replaced master's rejoin, held
// writes opened by hand, and every case of the alert bar staged on the agent.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, shot, pairForReplication, openLoggedIn } from "./fixture.mjs";
import { assertAccessible } from "./a11y.mjs";

const iso = (msAgo) => new Date(Date.now() - msAgo).toISOString();

describe("switching roles", { timeout: 240000 }, () => {
  let c, db1, db2, browser;

  before(async () => {
    c = await startConsole();
    [db1, db2] = await Promise.all([startAgent("db1", "127.0.0.51"), startAgent("db2", "127.0.0.52", ["--role", "replica"])]);
    await c.login();
    await c.add(db1);
    await c.add(db2);
    await pairForReplication(db1, db2);
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([db1, db2, c].filter(Boolean).map((p) => p.stop()));
  });

  async function dashboard(path, options) {
    const p = await openLoggedIn(browser, c, path, options);
    await p.page.waitForFunction(() => snap && snap.node);
    return p;
  }
  const roleOf = async (a) => (await a.admin("GET", "/admin/switch")).body.role;
  const boxHas = (page, re) => page.waitForFunction((s) => new RegExp(s).test(document.getElementById("switch-box").textContent), re.source, { timeout: 15000 });
  const alertHas = (page, re) => page.waitForFunction((s) => {
    const b = document.getElementById("switch-alert");
    return !b.hidden && new RegExp(s).test(b.textContent);
  }, re.source, { timeout: 15000 });

  test("planned switch: held back while a thread stops, confirmed, followed; both dashboards and the console show the new roles", async () => {
    await db2.stage("/admin/switch", { step_ms: 1500 });
    const p2 = await dashboard("/s/db2/#/switch");
    const p1 = await dashboard("/s/db1/#/switch");
    const page = p2.page;
    await boxHas(page, /Makes db2 the master and db1 its replica\. db1 blocks writes for a few seconds while db2 applies everything, so no transaction is lost\. Afterwards point your applications to db2\./);
    assert.ok(await p1.page.isHidden("#switch-box"));

    await db2.stage("/admin/replication", { io_running: false });
    await boxHas(page, /Replication must be running to switch without losing anything\./);
    assert.ok(await page.locator("#sw-switch").isDisabled());
    await db2.admin("DELETE", "/admin/replication");
    await page.waitForFunction(() => !document.getElementById("sw-switch").disabled, null, { timeout: 10000 });
    await shot(page, "roles-replica-light-1280");

    await page.locator("#sw-switch").click();
    await boxHas(page, /Applications writing to db1 get errors for a few seconds and must then write to db2\./);
    await assertAccessible(page, "roles, the switch question");
    await page.locator("#switch-ctl button", { hasText: "Cancel" }).click();
    // Writes of its own are named before the switch.
    await db2.stage("/admin/replication", { errant_count: 2 });
    await page.waitForFunction(() => snap.links[0].errant_count === 2, null, { timeout: 10000 });
    await page.locator("#sw-switch").click();
    await boxHas(page, /db2 has 2 transactions of its own, written while it was a replica\. After the switch they become part of the data and are sent to db1\./);
    await page.locator("#switch-ctl button", { hasText: "Cancel" }).click();
    await db2.admin("DELETE", "/admin/replication");
    await page.waitForFunction(() => snap.links[0].errant_count === 0, null, { timeout: 10000 });
    await page.locator("#sw-switch").click();
    assert.doesNotMatch(await page.textContent("#switch-box"), /of its own/);
    await page.locator("#sw-yes").click();
    await boxHas(page, /Switching roles with db1…/);
    await assertAccessible(page, "roles, a switch under way");
    assert.equal(await page.locator("#switch-ctl button").count(), 0);
    // While the switch runs, db1 blocks its writes and says so.
    await p1.page.evaluate(() => swPoll());
    await alertHas(p1.page, /Writes on this node are blocked for a role switch with db2/);
    assert.equal(await p1.page.getAttribute("#switch-alert", "data-tone"), "warn");
    assert.match(await p1.page.textContent("#switch-alert"), /If it does not finish, this node checks on db2 by itself from \d\d:\d\d:\d\d\./);
    await shot(p1.page, "roles-frozen-light-1280");
    await assertAccessible(p1.page, "roles, writes blocked for a switch");
    await boxHas(page, /This node is the master now and db1 replicates from it\. Point your applications to this server\./);
    assert.match(await page.textContent("#switch-log"), /asking db1 to block writes[\s\S]*making db1 replicate from this node[\s\S]*roles switched/);
    await page.waitForFunction(() => /^db2, master,/.test(document.getElementById("node-line").textContent), null, { timeout: 10000 });
    await p1.page.waitForFunction(() => /^db1, replica,/.test(document.getElementById("node-line").textContent), null, { timeout: 10000 });
    await p1.page.waitForFunction(() => document.getElementById("switch-alert").hidden, null, { timeout: 10000 });
    assert.deepEqual([await roleOf(db1), await roleOf(db2)], ["replica", "master"]);
    const ov = await c.api("GET", "/console/api/overview");
    assert.ok(ov.body.fleet.pairs.some((x) => x.master === "db2" && x.replica === "db1"), JSON.stringify(ov.body.fleet.pairs));
    assert.ok(!ov.body.fleet.pairs.some((x) => x.master === "db1" && x.replica === "db2"));
    await p1.page.goto(c.url + "/");
    await p1.page.waitForSelector('.pcard[data-pair="db2>db1"]', { timeout: 15000 });
    p2.assertClean("new master");
    p1.assertClean("new replica");
    await p1.close();
    await p2.close();
  });

  test("a switch that fails midway shows its error, changes no role and offers the switch again", async () => {
    await db1.stage("/admin/switch", { step_ms: 300, fail: { kind: "switchover", at: 2, error: "db1 could not apply the last transactions" } });
    const p = await dashboard("/s/db1/#/switch", { colorScheme: "dark", viewport: { width: 700, height: 900 } });
    const { page } = p;
    // A start the agent refuses: its message as a toast, the box as it was.
    await db1.admin("POST", "/admin/faults", { scope: "api", path: "/replication/switchover", status: 409,
      body: JSON.stringify({ error: "a role job is already running" }), content_type: "application/json", times: 1 });
    await page.locator("#sw-switch").click();
    await page.locator("#sw-yes").click();
    await page.waitForFunction(() => document.getElementById("toast").textContent === "a role job is already running");
    assert.ok(await page.isVisible("#sw-yes"));
    await page.locator("#sw-yes").click();
    await boxHas(page, /The last attempt failed: db1 could not apply the last transactions/);
    assert.match(await page.textContent("#switch-log"), /db1 could not apply the last transactions/);
    assert.match(await page.textContent("#switch-log"), /db2 accepts writes again/);
    assert.doesNotMatch(await page.textContent("#switch-box"), /master now/);
    assert.ok(!(await page.locator("#sw-switch").isDisabled()));
    assert.equal(await page.textContent("#sw-switch"), "Switch roles with db2");
    assert.deepEqual([await roleOf(db1), await roleOf(db2)], ["replica", "master"]);
    await shot(page, "roles-failed-dark-700");
    await assertAccessible(page, "roles, a failed switch, dark and narrow");
    p.assertClean("failed switch");
    await p.close();
  });

  test("takeover needs the exact name; the replaced master rejoins", async () => {
    await db1.stage("/admin/replication", { peer_online: false });
    await db1.stage("/admin/switch", { maybe_lost: 3, warn: { kind: "failover", text: "the relay log of db2 ended in the middle of a transaction" } });
    const p1 = await dashboard("/s/db1/#/switch");
    const p2 = await dashboard("/s/db2/#/switch");
    const page = p1.page;
    await boxHas(page, /db2 does not answer\. If it is down for good, db1 can take over now/);
    assert.equal(await page.textContent(".sw-field"), "Type db1 to confirm");
    assert.equal(await page.getAttribute("#sw-confirm", "placeholder"), "db1");
    for (const [typed, enabled] of [["DB1", false], ["db", false], ["db1x", false], ["db1 ", true], ["db1", true]]) {
      await page.locator("#sw-confirm").fill(typed);
      assert.equal(!(await page.locator("#sw-promote").isDisabled()), enabled, JSON.stringify(typed));
    }
    // The agent refuses a wrong name too.
    const refused = await page.evaluate(() => api("/replication/failover", { method: "POST", body: { peer: "db2", confirm: "DB1" } }).then(() => "started", (e) => e.message));
    assert.match(refused, /type this node's name, db1, to confirm/);
    await shot(page, "roles-takeover-light-1280");
    await page.locator("#sw-confirm").fill("db1 ");
    // What is typed survives the state poll and the box's own redraws.
    await page.evaluate(async () => { await swPoll(); swDrawBox(false); });
    await page.waitForTimeout(2200);
    assert.equal(await page.inputValue("#sw-confirm"), "db1 ");
    await page.locator("#sw-promote").click();
    await boxHas(page, /This node is the master now\. Up to 3 transactions written on db2 may not have arrived here\./);
    assert.match(await page.textContent("#switch-log"), /opening writes on this node[\s\S]*\nthe relay log of db2 ended in the middle of a transaction$/);
    await db1.admin("DELETE", "/admin/replication");
    await page.evaluate(() => swPoll());
    await alertHas(page, /This node took over from db2/);
    assert.equal(await page.getAttribute("#switch-alert", "data-tone"), "warn");
    assert.match(await page.textContent("#switch-alert"), /Up to 3 transactions written on db2 may not have arrived here\. When db2 comes back it blocks its own writes and shows how to rejoin\./);

    // db2 was told: it is fenced and offers the rejoin (nothing exists only there).
    await p2.page.evaluate(() => swPoll());
    await alertHas(p2.page, /db1 replaced this node as master/);
    assert.equal(await p2.page.getAttribute("#switch-alert", "data-tone"), "crit");
    assert.match(await p2.page.textContent("#switch-alert"), /Since .+ db1 is the master\. Writes on this node are blocked \(read_only\)/);
    assert.match(await p2.page.textContent("#switch-alert"), /Nothing is missing on db1: this node can continue as its replica without copying anything\./);
    assert.equal(await p2.page.locator("#switch-alert button").count(), 1);
    await shot(p2.page, "roles-fenced-light-1280");
    await p2.page.locator("#sa-rejoin").click();
    await alertHas(p2.page, /This node replicates from db1 again/);
    assert.equal(await p2.page.getAttribute("#switch-alert", "data-tone"), "good");
    assert.match(await p2.page.textContent("#switch-alert"), /pointing replication to db1/);
    assert.deepEqual([await roleOf(db1), await roleOf(db2)], ["master", "replica"]);
    await page.evaluate(() => swPoll());
    await page.waitForFunction(() => document.getElementById("switch-alert").hidden, null, { timeout: 10000 });
    p1.assertClean("takeover");
    p2.assertClean("rejoin");
    await p1.close();
    await p2.close();
  });

  test("held writes are opened with this node's name", async () => {
    const p = await dashboard("/s/db2/#/switch");
    const { page } = p;
    await page.waitForFunction(() => qvAbout && qvAbout.node === "db2");
    // Only the hold: the rejoin of the test before is forgotten.
    await db2.admin("DELETE", "/admin/switch");
    await db2.stage("/admin/switch", { hold: { peers: ["db1"], since: iso(120000) } });
    await page.evaluate(() => swPoll());
    await alertHas(page, /Writes on this node are on hold after a restart/);
    assert.equal(await page.getAttribute("#switch-alert", "data-tone"), "crit");
    assert.match(await page.textContent("#switch-alert"), /Writes wait until db1 answers and has not taken over\. They have been waiting since /);
    await page.locator("#sa-hold-confirm").fill("db1");
    assert.ok(await page.locator("#sa-release").isDisabled());
    // Typing survives the polls.
    await page.locator("#sa-hold-confirm").fill("db2");
    await page.evaluate(() => swPoll());
    assert.equal(await page.inputValue("#sa-hold-confirm"), "db2");
    await page.locator("#sa-release").click();
    await page.waitForFunction(() => document.getElementById("toast").textContent !== "", null, { timeout: 5000 }).catch(() => {});
    assert.equal(await page.textContent("#toast"), "Writes are open on this node.");
    await page.waitForFunction(() => document.getElementById("switch-alert").hidden);
    assert.equal((await db2.admin("GET", "/admin/switch")).body.state.hold, undefined);
    p.assertClean("hold");
    await p.close();
  });

  test("the alert bar: each case staged, in its order, with its colour and text", async () => {
    const p = await dashboard("/s/db2/#/switch");
    const { page } = p;
    const cases = [
      ["rollback announced, writes frozen", { rollback: { phase: "announced", peer: "db1", since: iso(5000) }, frozen: { peer: "db1", since: iso(5000) } },
        "warn", /Production is being put back to an earlier moment.*db1 started it at \d\d:\d\d:\d\d\. Writes on this node are blocked.*Nothing to do here/, "1"],
      ["rollback copying, stays a replica", { rollback: { phase: "copying", peer: "db1", stay: true } },
        "warn", /db1 holds the earlier data and is the master for now\. .* Then it stays a replica, as asked\./, "1"],
      ["rollback copying, takes its role back", { rollback: { phase: "copying", peer: "db1", stay: false } },
        "warn", /Then it takes its role back\./, "1"],
      ["rollback returning", { rollback: { phase: "returning", peer: "db1" } },
        "warn", /This node has the earlier data\. The roles are being switched back\./, "1"],
      ["rollback done a moment ago", { rollback: { phase: "done", peer: "db1", finished_at: iso(60000) } },
        "good", /Production was put back to an earlier moment.*is the master again; db1 replicates from it\..*“before going back”/, ""],
      ["rollback done long ago falls through to the takeover", { rollback: { phase: "done", peer: "db1", finished_at: iso(11 * 60000) }, promotion: { kind: "failover", from: "db1" } },
        "warn", /This node took over from db1.*How many transactions did not arrive could not be measured\./, ""],
      ["failed rollback adds its line to a frozen switch", { rollback: { phase: "failed", peer: "db1", finished_at: iso(5 * 60000), error: "disk full" }, frozen: { peer: "db1", why: "no_contact", since: iso(30000) } },
        "crit", /Putting production back did not finish on this node: disk full.*blocked for a role switch with db1.*did not finish.*db1 does not answer; it may have taken over\./, ""],
      ["frozen: took over", { frozen: { peer: "db1", why: "took_over", since: iso(30000) } }, "crit", /db1 took over; this node is about to block its writes for good\./, ""],
      ["frozen: switching", { frozen: { peer: "db1", why: "switching", since: iso(30000) } }, "crit", /The switch is still running on db1\./, ""],
      ["frozen: not replicating", { frozen: { peer: "db1", why: "not_replicating", since: iso(30000) } }, "crit", /db1 does not replicate from this node any more\./, ""],
      ["fence wins over hold and frozen", { fence: { by: "db1", promoted_at: iso(3600000), only_here: 2 }, hold: { peers: ["db1"] }, frozen: { peer: "db1" } },
        "crit", /db1 replaced this node as master.*2 transactions exist only on this node; db1 does not have them\..*You can also save them now/, ""],
      ["hold with an end", { hold: { peers: ["db1"], until: iso(-600000), since: iso(60000) } }, "warn", /or until .+ at the latest\./, ""],
      ["rollback announced without blocked writes shows nothing of it", { rollback: { phase: "announced", peer: "db1", since: iso(1000) } }, null, null, "1"],
    ];
    for (const [label, staged, tone, re, rollbackAttr] of cases) {
      await db2.admin("DELETE", "/admin/switch");
      await db2.stage("/admin/switch", staged);
      await page.evaluate(() => swPoll());
      if (tone) {
        await alertHas(page, re);
        assert.equal(await page.getAttribute("#switch-alert", "data-tone"), tone, label);
      } else {
        await page.waitForFunction(() => document.getElementById("switch-alert").hidden);
      }
      assert.equal(await page.getAttribute("body", "data-rollback"), rollbackAttr, label);
      if (label.startsWith("failed rollback")) await shot(page, "roles-alert-crit-light-1280");
    }

    // Saving what exists only here, then copying from the new master.
    await db2.admin("DELETE", "/admin/switch");
    await db2.stage("/admin/switch", { fence: { by: "db1", promoted_at: iso(60000), only_here: 2 }, saved_complete: false });
    await page.evaluate(() => swPoll());
    await alertHas(page, /Save them to a file/);
    await page.locator("#sa-save").click();
    await page.waitForFunction(() => /^Saved to \/var\/lib\/quorvantis\/only-here\/\S+\.sql$/.test(document.getElementById("toast").textContent));
    await alertHas(page, /Saved as SQL: 2 transactions in \/var\/lib\/quorvantis\/only-here\/\S+\.sql on this server\. Read it before the copy; replay on db1 what should not be lost\. The file is not complete/);
    assert.equal(await page.textContent("#sa-save"), "Save again");
    await shot(page, "roles-fenced-saved-light-1280");
    await page.locator("#sa-copy").click();
    await page.waitForFunction(() => document.body.getAttribute("data-view") === "wizard", null, { timeout: 15000 });
    await page.waitForFunction(() => /Review the plan/.test(document.querySelector("#stepper li.now").textContent));
    await page.waitForSelector(".wiz-plan");
    assert.match(await page.textContent(".wiz-plan"), /Copy fromdb1: MariaDB/);
    await page.locator("#wiz-close").click();
    await db2.admin("DELETE", "/admin/switch");
    p.assertClean("alert bar");
    await p.close();

    // On the master: a switch finished 9 minutes ago is still told, at 11 it is gone.
    const pm = await dashboard("/s/db1/#/switch");
    await db1.stage("/admin/switch", { job: { kind: "switchover", phase: "done", peer: "db2", log: ["done"], finished_at: iso(9 * 60000) } });
    await pm.page.evaluate(() => swPoll());
    await boxHas(pm.page, /This node is the master now and db2 replicates from it\. Point your applications to this server\./);
    await db1.stage("/admin/switch", { job: { kind: "switchover", phase: "done", peer: "db2", log: ["done"], finished_at: iso(11 * 60000) } });
    await pm.page.evaluate(() => swPoll());
    await pm.page.waitForFunction(() => document.getElementById("switch-box").hidden);
    // Other jobs as this master's box tells them.
    const jobs = [
      [{ kind: "rollback", phase: "running", peer: "db2", log: ["started"] }, /Putting production back to an earlier moment; db2 blocks writes meanwhile…/],
      [{ kind: "rollback", phase: "done", peer: "db2", log: ["done"], finished_at: iso(1000) }, /This node holds production as of the earlier moment and is the master\. db2 copies the data from it/],
      [{ kind: "failover", phase: "done", peer: "db2", log: ["done"], finished_at: iso(1000) }, /This node is the master now; every transaction db2 was last seen with arrived here\./],
      [{ kind: "failover", phase: "done", peer: "db2", log: ["done"], finished_at: iso(1000), maybe_lost: 1 }, /This node is the master now\. Up to 1 transaction written on db2 may not have arrived here\./],
    ];
    for (const [job, re] of jobs) {
      await db1.stage("/admin/switch", { job });
      await pm.page.evaluate(() => swPoll());
      await boxHas(pm.page, re);
    }
    await db1.admin("DELETE", "/admin/switch");
    pm.assertClean("finished switch on the master");
    await pm.close();
  });
});
