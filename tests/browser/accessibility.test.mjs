// Every view checked by axe-core: the console page (gate and fleet) and each
// tab of the dashboards of a master, its replica, a server behind NAT and a
// watcher, in the light and dark themes, 1280 and 700 px wide. A view fails
// on any serious or critical WCAG 2.0/2.1 A or AA finding, and on a missing
// first-level heading or headings out of order. Counts per view are printed
// so that a run shows where findings are.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, openPage, loginThroughGate, pairForReplication } from "./fixture.mjs";
import { axeFindings, formatFindings, headingFindings } from "./a11y.mjs";

const LOOKS = [
  { theme: "light", width: 1280 },
  { theme: "dark", width: 1280 },
  { theme: "light", width: 700 },
  { theme: "dark", width: 700 },
];

// Each dashboard view, with the condition that says it has drawn.
const VIEWS = [
  ["overview", "#/", () => document.querySelectorAll("#cards .pcard").length > 0 || /pair/.test(document.getElementById("ov-sum").textContent)],
  ["pair", "#/pair/db1/db2", () => (document.getElementById("verdict").textContent + document.getElementById("rp-text").textContent) !== ""],
  ["activity", "#/activity", () => document.getElementById("activity").childElementCount > 0],
  ["files", "#/files", () => document.getElementById("files-box").childElementCount > 0],
  ["roles", "#/switch", () => document.getElementById("facts").childElementCount > 0 || document.getElementById("switch-box").childElementCount > 0],
  ["network", "#/network", () => document.getElementById("net").childElementCount > 0],
  ["advisor", "#/advisor", () => document.getElementById("adv-box").childElementCount + document.getElementById("pf-box").childElementCount > 0],
  ["history", "#/history", () => document.getElementById("hist-box").childElementCount > 0],
  ["settings", "#/settings", () => document.getElementById("settings").childElementCount > 0],
];

describe("accessibility of every view", () => {
  let c, browser, loginState;
  const a = {};
  const counts = [];
  const failures = [];

  before(async () => {
    c = await startConsole();
    const hosts = [
      ["db1", "127.0.0.2", []],
      ["db2", "127.0.0.3", ["--role", "replica"]],
      ["watch", "127.0.0.7", ["--role", "standalone"]],
      ["nat5", "127.0.0.8", ["--no-wg-endpoint", "--role", "standalone"]],
    ];
    await Promise.all(hosts.map(async ([name, host, extra]) => { a[name] = await startAgent(name, host, extra); }));
    await c.login();
    await c.add(a.db1);
    await c.add(a.db2);
    await pairForReplication(a.db1, a.db2);
    // The watcher pairs with db1 only to watch it.
    const token = (await a.db1.admin("POST", "/admin/token", { role: "observe" })).body.token;
    assert.equal((await a.watch.admin("POST", "/admin/pair", { token })).status, 200);
    await c.add(a.watch);
    await c.addBehind(a.nat5, a.db1);
    browser = await launch();
    const p = await openPage(browser, c.url);
    await p.page.goto(c.url + "/");
    await loginThroughGate(p.page);
    loginState = await p.context.storageState();
    await p.close();
  });
  after(async () => {
    if (counts.length) console.log("accessibility findings per view (serious+critical / headings):\n" + counts.join("\n"));
    await browser?.close();
    await Promise.all([c, ...Object.values(a)].filter(Boolean).map((x) => x.stop()));
  });

  async function check(page, label) {
    const serious = await axeFindings(page);
    const headings = await headingFindings(page);
    counts.push(`  ${label}: ${serious.length} / ${headings.length}`);
    if (serious.length + headings.length) failures.push(`${label}\n${formatFindings([...serious, ...headings])}`);
  }
  function assertNoFailures() {
    const f = failures.splice(0);
    assert.equal(f.length, 0, `${f.length} views with findings:\n${f.join("\n")}`);
  }
  const open = async (look, cookies) => {
    const p = await openPage(browser, c.url, { colorScheme: look.theme, viewport: { width: look.width, height: 860 } });
    if (cookies) await p.context.addCookies(loginState.cookies);
    return p;
  };

  test("the console page: gate and fleet", async () => {
    for (const look of LOOKS) {
      const tag = `${look.theme} ${look.width}`;
      const gate = await open(look, false);
      await gate.page.goto(c.url + "/");
      await gate.page.locator("#gate-pw").waitFor({ state: "visible" });
      await check(gate.page, `console gate, ${tag}`);
      gate.assertClean("gate");
      await gate.close();

      const p = await open(look, true);
      await p.page.goto(c.url + "/");
      await p.page.waitForFunction(() => document.querySelectorAll("#srv-list .srv").length === 4 &&
        document.querySelectorAll("#cards .pcard").length === 1, null, { timeout: 30000 });
      await p.page.waitForFunction(() => [...document.querySelectorAll("#cards .pcard, #srv-list .srv")].every((e) => e.innerText.trim() !== ""));
      await check(p.page, `console fleet, ${tag}`);
      p.assertClean("fleet");
      await p.close();
    }
    assertNoFailures();
  });

  // What a screen reader meets on a broken pair: the accessibility tree of
  // the pair tab and of the console page, printed for the record and checked
  // for what must be heard.
  test("a broken pair as assistive technology reads it", async () => {
    await a.db2.stage("/admin/dashboard", { links: { last_error: "Error 1062: Duplicate entry '7' for key 'PRIMARY'" } });
    // The fleet learns of it from the master's own view of the pair.
    await a.db1.stage("/admin/view", { pairs: [{ master: "db1", replica: "db2", state: "crit", open_problems: 1, behind: null, lag_s: null, rtt_ms: 0.4,
      verdict: "Replication stopped with an error", verdict_msg: { tpl: "Replication stopped with an error" } }] });
    const look = LOOKS[0];
    const p = await open(look, true);
    const { page } = p;
    await page.goto(c.url + "/s/db2/#/pair/db1/db2");
    await page.waitForFunction(() => /^Replication stopped with an error/.test(document.getElementById("verdict").textContent), null, { timeout: 20000 });
    await check(page, "db2 broken pair, light 1280");
    const pairTree = await page.locator("main").ariaSnapshot();
    console.log("pair tab of a broken pair:\n" + pairTree);
    assert.match(pairTree, /heading "db1 → db2" \[level=1\]/);
    assert.match(pairTree, /Replication stopped with an error/);
    p.assertClean("broken pair");
    await p.close();

    const q = await open(look, true);
    await q.page.goto(c.url + "/");
    await q.page.waitForFunction(() => /Not working/.test(document.querySelector("#cards .pcard")?.textContent || ""), null, { timeout: 30000 });
    await check(q.page, "console fleet with a broken pair, light 1280");
    const fleetTree = await q.page.locator("main").ariaSnapshot();
    console.log("console page with a broken pair:\n" + fleetTree);
    assert.match(fleetTree, /link "db1 replicates to db2 Not working/);
    q.assertClean("console, broken pair");
    await q.close();
    assertNoFailures();
  });

  for (const server of ["db1", "db2", "nat5", "watch"]) {
    test(`every tab of ${server}'s dashboard`, async () => {
      for (const look of LOOKS) {
        const p = await open(look, true);
        const { page } = p;
        await page.goto(c.url + `/s/${server}/#/`);
        await page.waitForFunction(() => snap !== null, null, { timeout: 20000 });
        for (const [name, hash, drawn] of VIEWS) {
          await page.evaluate((h) => { location.hash = h; }, hash);
          await page.waitForFunction(drawn, null, { timeout: 20000 }).catch((e) => {
            throw new Error(`${server} ${name} never drew: ${e.message}`);
          });
          await check(page, `${server} ${name}, ${look.theme} ${look.width}`);
        }
        p.assertClean(server);
        await p.close();
      }
      assertNoFailures();
    });
  }
});
