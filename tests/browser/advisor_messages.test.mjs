// The MariaDB configuration check, the advisor, data verification, the
// message bell and the release notes in Chromium through the console,
// against a master and its replica as stand-in agents; and a plural message
// record in Polish and Italian.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { shot, openLoggedIn, startPairedConsole } from "./fixture.mjs";
import { assertAccessible } from "./a11y.mjs";

// A configuration check as an agent may send it: titles and values with
// numbers built in English, a fix with SQL, one error.
const CHECK = {
  ready_for_replication: false,
  summary: { passed: 3, total: 4, errors: 1 },
  checks: [
    { code: "version", title: "MariaDB version >= 10.6", passed: false, severity: "error", current_value: "10.5.21", expected_value: ">= 10.6",
      auto_fixable: false, description: "Needs a newer MariaDB.", description_parts: ["Binary log format is ROW"],
      fix: { description: "Run this SQL as an administrator:", config_snippet: "SET GLOBAL binlog_format = 'ROW';" } },
    { code: "binlog_disk", title: "Binlog disk has >= 1024 MB free", passed: true, severity: "error", current_value: "2048 MB free at /var/lib/mysql", expected_value: ">= 1024 MB" },
    { code: "primary_keys", title: "Every table has a primary key", passed: true, severity: "warning", current_value: "none", expected_value: "none" },
    { code: "engines", title: "Tables use InnoDB", passed: true, severity: "warning", current_value: "all InnoDB" },
  ],
};

describe("configuration check, advisor, verification and messages", () => {
  let c, m, r, browser;
  let fleet;

  before(async () => {
    fleet = await startPairedConsole({ masterArgs: ["--version", "v1.4.0-rc1"] });
    ({ c, m, r, browser } = fleet);
  });
  after(async () => { await fleet?.stop(); });

  const dashboard = (path, options) => openLoggedIn(browser, c, path, options);
  const text = (page, sel) => page.locator(sel).first().innerText();

  test("configuration check: numbers read back, fixes, a failed fix and a failed read", async () => {
    await m.admin("POST", "/admin/faults", { scope: "api", path: "/mariadb/preflight", status: 200, body: JSON.stringify(CHECK) });
    const p = await dashboard("/s/db1/#/advisor", { permissions: ["clipboard-read", "clipboard-write"] });
    const { page } = p;
    await page.waitForFunction(() => document.getElementById("pf-sum")?.getAttribute("data-ready") === "0");
    assert.equal(await text(page, "#pf-sum"), "Not ready for replication: 1 problem needs fixing.");
    assert.equal(await page.getAttribute("#pf-sum", "data-short"), "");
    const fail = page.locator('.pf-check.fail[data-code="version"]');
    assert.equal(await fail.locator("strong").innerText(), "MariaDB version 10.6 or newer");
    assert.equal(await fail.locator(".pf-values").innerText(), "Now 10.5.21, expected >= 10.6.");
    assert.equal(await fail.locator("svg").getAttribute("aria-label"), "error");
    assert.equal(await fail.locator("p.muted").innerText(), "Binary log format is ROW");
    assert.deepEqual(await page.$$eval(".pf-check.pass", (l) => l.map((x) => x.innerText.trim())),
      ["Binary log disk has at least 1.0 GiB free: 2.0 GiB free at /var/lib/mysql", "Every table has a primary key: no table without one", "Tables use InnoDB: all InnoDB"]);
    await fail.locator("button", { hasText: "Copy SQL" }).click();
    await page.waitForFunction(() => document.getElementById("toast").textContent === "SQL copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "SET GLOBAL binlog_format = 'ROW';");

    // The agent's own checks: two failing, fixed automatically (one needs a restart).
    await m.admin("DELETE", "/admin/faults");
    await m.stage("/admin/mariadb", { failing: ["gtid_strict_mode", "log_bin"] });
    await page.evaluate(() => qvPreflight());
    await page.waitForFunction(() => /^Not ready for replication: 2 problems need fixing\.$/.test(document.getElementById("pf-sum").textContent));
    await page.locator("#pf-acts button", { hasText: "Fix 2 automatically" }).click();
    await page.waitForFunction(() => document.getElementById("pf-note").textContent.startsWith("Fixed."));
    assert.equal(await text(page, "#pf-note"), "Fixed. Restart MariaDB to apply the settings that need it (they are saved in 99-quorvantis.cnf).");
    // The fix and the check that follows it are spoken together, once.
    await page.waitForFunction(() => document.getElementById("advisor-say").textContent.startsWith("Fixed. Restart MariaDB"));
    assert.match(await page.textContent("#advisor-say"), /^Fixed\. Restart MariaDB to apply the settings that need it \(they are saved in 99-quorvantis\.cnf\)\.( (Ready|Not ready) for replication.*)?$/);
    await assertAccessible(page, "configuration check, fixed");
    await m.stage("/admin/mariadb", { failing: ["binlog_format"], fix_error: "cannot write the configuration" });
    await page.evaluate(() => qvPreflight());
    await page.locator("#pf-acts button", { hasText: "Fix 1 automatically" }).click();
    await page.waitForFunction(() => document.getElementById("pf-note").textContent === "Fix failed: cannot write the configuration");
    assert.equal(await page.getAttribute("#pf-note", "class"), "bad-text");
    await page.waitForFunction(() => document.getElementById("advisor-say").textContent.startsWith("Fix failed: cannot write the configuration"));
    await m.admin("DELETE", "/admin/mariadb");
    await page.evaluate(() => qvPreflight());
    await page.waitForFunction(() => document.getElementById("pf-sum").getAttribute("data-ready") === "1");
    assert.match(await page.getAttribute("#pf-sum", "data-short"), /^\d+ of \d+ checks pass$/);

    await m.admin("POST", "/admin/faults", { scope: "api", path: "/mariadb/preflight", status: 500, body: '{"error":"mariadb is not running"}' });
    await page.evaluate(() => qvPreflight());
    await page.waitForFunction(() => document.getElementById("pf-sum").textContent === "Could not check MariaDB: mariadb is not running");
    await page.waitForFunction(() => document.getElementById("advisor-say").textContent === "Could not check MariaDB: mariadb is not running");
    await assertAccessible(page, "configuration check, a failed read");
    await m.admin("DELETE", "/admin/faults");
    p.assertClean("configuration check");
    await p.close();
  });

  test("advisor: areas in order, the replica's replication findings, folding, check again, the pill; an agent without it", async () => {
    const p = await dashboard("/s/db1/#/advisor");
    const { page } = p;
    await page.waitForFunction(() => document.querySelector('.adv-area[data-area="replication"] h3'));
    assert.deepEqual(await page.$$eval(".adv-area", (a) => a.map((x) => x.dataset.area)), ["memory", "queries", "tables", "connections", "replication"]);
    assert.equal(await text(page, '.adv-area[data-area="replication"] h3'), "Replication (measured on db2, the replica)");
    assert.equal(await text(page, "#adv-sum"), "2 warnings, 3 recommendations, 2 checks fine, 1 waiting for more running time");
    // Warnings first within an area, unfolded; a finding without details does not fold.
    assert.deepEqual(await page.$$eval('.adv-area[data-area="memory"] .adv-row', (a) => a.map((x) => x.dataset.code)), ["tmp_disk", "buffer_pool"]);
    assert.equal(await page.evaluate(() => document.querySelector('.adv-row[data-code="slow_queries"]').open), true);
    assert.equal(await page.evaluate(() => document.querySelector('.adv-row[data-code="tmp_disk"]').open), false);
    assert.equal(await page.evaluate(() => document.querySelector('.adv-row[data-code="buffer_pool"]').tagName), "DIV");
    assert.match(await text(page, '.adv-row[data-code="slow_queries"] .adv-items'), /and 4 more$/);
    await page.locator('.adv-row[data-code="slow_queries"] summary').click();
    await page.evaluate(() => advDraw());
    assert.equal(await page.evaluate(() => document.querySelector('.adv-row[data-code="slow_queries"]').open), false);
    assert.ok(await page.locator("#dot-advisor").isVisible());
    // Check again asks for a fresh check and is disabled until the answer.
    const fresh = page.waitForRequest((q) => q.url().endsWith("/s/db1/api/v1/advisor?fresh=1"));
    await page.locator("#adv-box button", { hasText: "Check again" }).click();
    await fresh;
    await page.waitForFunction(() => /^Checked (just now|\d s ago)\.$/.test(document.querySelector(".adv-foot .muted").textContent));
    // The compression pill under the pair's charts, when the pair view draws one.
    if (await page.locator("#pill-compress").count()) {
      assert.equal(await page.locator("#pill-compress").textContent(), "Replication compression saves 70%");
      assert.equal(await page.getAttribute("#pill-compress", "title"), "50.0 MiB of binary log crossed the network as 15.0 MiB");
    }
    await shot(page, "advisor-light-1280");
    p.assertClean("advisor");
    await p.close();

    await m.admin("POST", "/admin/faults", { scope: "api", path: "/advisor", status: 404, body: '{"error":"not found"}' });
    const q = await dashboard("/s/db1/#/advisor", { colorScheme: "dark", viewport: { width: 700, height: 900 } });
    await q.page.waitForFunction(() => adv.gaveUp === true);
    assert.ok(await q.page.locator("#adv-box").isHidden());
    await m.admin("DELETE", "/admin/faults");
    await q.page.evaluate(() => window.dispatchEvent(new CustomEvent("qv-tab", { detail: "advisor" })));
    await q.page.waitForFunction(() => !document.getElementById("adv-box").hidden && document.getElementById("adv-sum"));
    await shot(q.page, "advisor-dark-700");
    q.assertClean("advisor absent");
    await q.close();
  });

  test("verification: a difference found, a failure, a refused start; only on the replica", async () => {
    await r.stage("/admin/verify", { tables: 5, table_ms: 150, wait_ms: 600,
      differences: [{ db: "shop", table: "orders", master_rows: 100, replica_rows: 97 }, { db: "shop", table: "orders", master_rows: 50, replica_rows: 48 }] });
    const p = await dashboard("/s/db2/#/switch");
    const { page } = p;
    await page.locator("#vf-go").waitFor({ state: "visible" });
    assert.equal(await text(page, "#vf-go"), "Verify data");
    await page.locator("#vf-go").click();
    await page.waitForFunction(() => /^db1: table \d of 5(, now \S+)?\. [\d,]+ rows so far\.$/.test(document.querySelector(".vf-line")?.textContent || "") || document.querySelector(".vf-result"));
    await page.waitForFunction(() => document.querySelector(".vf-result"), null, { timeout: 15000 });
    assert.equal(await text(page, ".vf-result .bad-text"), "1 table differs from db1");
    // The result is spoken once, in the words shown.
    await page.waitForFunction(() => document.getElementById("verify-say").textContent === "1 table differs from db1");
    assert.equal(await text(page, ".vf-diffs li"), "shop.orders: 2 pieces differ, 5 rows missing or extra");
    assert.equal(await text(page, "#vf-go"), "Verify again");
    await shot(page, "verify-light-1280");

    await r.stage("/admin/verify", { differences: [], error: "lost the connection to db1" });
    await page.locator("#vf-go").click();
    await page.waitForFunction(() => document.querySelector(".vf-result .bad-text")?.textContent === "The check did not finish", null, { timeout: 15000 });
    assert.equal(await text(page, ".vf-result .mono"), "lost the connection to db1");

    await r.admin("POST", "/admin/faults", { scope: "api", path: "/replication/verify", status: 409, body: '{"error":"a verification is already running"}', times: 1 });
    await page.locator("#vf-go").click();
    await page.waitForFunction(() => document.querySelector("#verify-box > .bad-text")?.textContent === "a verification is already running");
    assert.ok(await page.locator("#vf-go").isEnabled());
    p.assertClean("verification");
    await p.close();

    const q = await dashboard("/s/db1/#/switch");
    await q.page.waitForFunction(() => snap && curLink() && curLink().local === "master");
    await q.page.waitForTimeout(1200);
    assert.ok(await q.page.locator("#verify-box").isHidden());
    q.assertClean("verification on the master");
    await q.close();
  });

  test("messages: badge, panel, seen mark across a reload; release notes once", async () => {
    await r.stage("/admin/events", { kind: "behind", n: 120, count: 150 });
    const p = await dashboard("/s/db2/#/");
    const { page } = p;
    await page.waitForFunction(() => document.getElementById("bell-badge").textContent === "99+");
    assert.ok(await page.locator("#bell.warn").count() === 1);
    // The page reads the newest 100: all of them unread warnings.
    assert.equal(await page.getAttribute("#bell", "aria-label"), "Messages, 100 need attention");
    await page.locator("#bell").click();
    await page.locator("#notices").waitFor({ state: "visible" });
    assert.equal(await text(page, "#notices-sub"), "Kept for 90 days on this node");
    assert.equal(await page.locator("#notices-list li.unread").count(), 100);
    assert.equal(await text(page, "#notices-list li.unread .nt-title"), "db2 fell 120 transactions behind");
    const newest = await page.evaluate(() => Number(localStorage.getItem("qv-notices-seen")));
    assert.equal(newest, (await r.admin("GET", "/admin/events")).body.events[0].id);
    await page.keyboard.press("Escape");
    assert.ok(await page.locator("#notices").isHidden());
    assert.equal(await page.evaluate(() => document.activeElement.id), "bell");

    await page.reload();
    await page.waitForFunction(() => nt.data !== null);
    assert.ok(await page.locator("#bell-badge").isHidden());
    assert.equal(await page.getAttribute("#bell", "aria-label"), "Messages");

    // An open problem: red bell, badge 1, listed first with how long it goes on.
    await r.stage("/admin/events", { kind: "stopped", open: true, ago_s: 600 });
    await page.evaluate(() => ntLoad());
    await page.waitForFunction(() => document.getElementById("bell-badge").textContent === "1");
    assert.ok(await page.locator("#bell.crit").count() === 1);
    await page.locator("#bell").click();
    assert.deepEqual(await page.$$eval("#notices-open h3", (h) => h.map((x) => x.textContent)), ["Needs attention", "History"]);
    assert.equal(await text(page, "#notices-open .nt-title"), "Replication stopped on db2: error 1062 (ongoing for 10 min)");
    await shot(page, "messages-light-1280");
    await page.mouse.click(5, 400);
    assert.ok(await page.locator("#notices").isHidden());
    p.assertClean("messages");
    await p.close();

    // Release notes of v1.4.0-rc1: shown once, stored as 1.4.0, back from the footer.
    const q = await dashboard("/s/db1/#/");
    await q.page.locator("#whatsnew").waitFor({ state: "visible" });
    assert.equal(await text(q.page, "#whatsnew h2"), "New in version 1.4.0");
    assert.equal(await q.page.locator("#whatsnew li").count(), 3);
    await q.page.locator("#whatsnew button", { hasText: "Got it" }).click();
    assert.ok(await q.page.locator("#whatsnew").isHidden());
    assert.equal(await q.page.evaluate(() => localStorage.getItem("qv-whatsnew")), "1.4.0");
    await q.page.reload();
    await q.page.locator("#foot-news").waitFor({ state: "visible" });
    await q.page.waitForTimeout(300);
    assert.ok(await q.page.locator("#whatsnew").isHidden());
    await q.page.locator("#foot-news").click();
    assert.ok(await q.page.locator("#whatsnew").isVisible());
    assert.deepEqual(await q.page.evaluate(() => ["v1.4.0-rc1", "1.4.0", "2.0.0-sim", ""].map(qvCoreVersion)), ["1.4.0", "1.4.0", "2.0.0", ""]);
    q.assertClean("release notes");
    await q.close();
  });

  test("a plural message record in Polish and Italian", async () => {
    for (const [lang, title, measured] of [
      ["pl-PL", "db2: opóźnienie wzrosło do 120 transakcji", "2 tabele"],
      ["it-IT", "db2 ha accumulato un arretrato di 120 transazioni", "2 tabelle"],
    ]) {
      const p = await dashboard("/s/db2/#/advisor", { languages: [lang], locale: lang });
      const { page } = p;
      await page.waitForFunction(() => nt.data !== null && document.querySelector('.adv-row[data-code="no_pk"]'));
      assert.equal(await text(page, '.adv-row[data-code="no_pk"] .adv-measured'), measured);
      await page.locator("#bell").click();
      assert.equal(await text(page, "#notices-list li:nth-child(2) .nt-title"), title);
      await shot(page, "messages-" + lang);
      p.assertClean(lang);
      await p.close();
    }
  });
});
