// The History tab in Chromium through the console, against a master and its
// replica as real stand-in agents: the master's page asks the replica, which
// keeps the history. Turning it on from the sizing, the slider and the
// interval, markers, the second MariaDB through its phases, putting
// production back, and the fallbacks when the replica does not answer.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, openPage, loginThroughGate, shot } from "./fixture.mjs";

describe("history tab", () => {
  let c, m, r, browser, cookies;

  before(async () => {
    c = await startConsole();
    [m, r] = await Promise.all([startAgent("db1", "127.0.0.2"), startAgent("db2", "127.0.0.3", ["--role", "replica"])]);
    await c.login();
    await c.add(m);
    await c.add(r);
    // db2 replicates from db1: db1's link is db1>db2 with db1 the master.
    const token = (await m.admin("POST", "/admin/token", { role: "" })).body.token;
    assert.equal((await r.admin("POST", "/admin/pair", { token })).status, 200);
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([m, r, c].filter(Boolean).map((p) => p.stop()));
  });

  // A logged-in dashboard page on the History tab; later pages reuse the
  // session cookie instead of going through the gate again.
  async function historyPage(server, options = {}) {
    const p = await openPage(browser, c.url, options);
    if (cookies) await p.context.addCookies(cookies);
    else {
      await p.page.goto(c.url + "/");
      await loginThroughGate(p.page);
      cookies = await p.context.cookies();
    }
    await p.page.goto(c.url + "/s/" + server + "/#/history");
    await p.page.waitForFunction(() => hist.statusKnown && hist.sizing !== null, null, { timeout: 10000 });
    return p;
  }
  const text = (page, sel) => page.locator(sel).innerText();

  test("an empty history is turned on from the sizing; the slider and the interval ask the sizing again", async () => {
    await r.stage("/admin/history", { copy_s: 2 });
    const p = await historyPage("db1");
    const { page } = p;
    await page.waitForFunction(() => document.getElementById("hist-keep-btn").hidden === false);
    assert.match(await text(page, "#hist-text"), /The history is not being kept\. Choose the disk for it below and turn it on\./);
    assert.match(await text(page, "#hist-sz-replica"), /^Measured on db2, the replica:/);
    assert.match(await text(page, "#hist-dir"), /The history would be kept in \/var\/lib\/quorvantis\/history \(the default place\)\./);
    assert.match(await text(page, "#hist-keep-btn"), /^Keep the history: [\d.,]+ GiB, a full copy every 7 days$/);
    assert.ok(!(await page.isVisible("#hist-markers")), "no markers section before anything is kept");

    // The interval asks at once, from the replica.
    const byInterval = page.waitForRequest((q) => q.url().includes("/s/db2/api/v1/history/sizing?every=3"));
    await page.selectOption("#hist-every", "3");
    await byInterval;
    await page.waitForFunction(() => /every 3 days$/.test(document.getElementById("hist-keep-btn").textContent));
    // The slider asks once it rests, with the budget in whole bytes.
    const before = await page.evaluate(() => Number(document.getElementById("hist-budget").value));
    const bySlider = page.waitForRequest((q) => /\/s\/db2\/api\/v1\/history\/sizing\?every=3&budget=\d+$/.test(q.url()));
    await page.focus("#hist-budget");
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowRight");
    const asked = new URL((await bySlider).url()).searchParams;
    const step = await page.evaluate(() => Number(document.getElementById("hist-budget").step));
    assert.equal(Number(asked.get("budget")), before + 3 * step);

    await page.click("#hist-keep-btn");
    await page.waitForFunction(() => /Kept on db2/.test(document.getElementById("hist-text").textContent));
    const st = await r.admin("GET", "/admin/history");
    assert.equal(st.body.budget, before + 3 * step);
    assert.equal(st.body.every, 3);
    assert.match(await text(page, "#hist-text"), /Kept on db2, the replica, in \/var\/lib\/quorvantis\/history\./);
    // The first copy runs for 2 s; the next status read shows how far back it reaches.
    await page.waitForFunction(() => hist.status.from !== undefined, null, { timeout: 15000 });
    await page.waitForFunction(() => /^You can go back to /.test(document.getElementById("hist-head").textContent));
    assert.equal(await page.locator("#hist-copies tbody tr").count(), 1);
    assert.ok(await page.isHidden("#hist-keep-btn"), "what is kept needs no button");
    assert.match(await text(page, "#hist-dir"), /To choose another place, stop keeping the history first/);

    // Pure rules of the page, as tables.
    const rules = await page.evaluate(() => ({
      scale: [2 ** 40, 0, 400 * 2 ** 20, 401 * 2 ** 20].map((top) => histSliderScale({ slider_max: top }, 0)),
      moment: histMomentRange({ from: "2026-03-02T10:00:00Z", now: "2026-03-02T10:30:00Z" }),
      err: ["the disk has 40.0 GiB free", "mariadb-backup is not installed on this server", "/x does not exist on this server",
            "/etc/hosts is not a directory", "something new"].map((t) => histErrText(t)),
      dirOnly: histErrText("that moment is in the future", true),
    }));
    assert.deepEqual(rules.scale.map((s) => [s.step / 2 ** 20, s.max / 2 ** 20]),
      [[4096, 2 ** 20], [1, 64], [1, 400], [2, 402]]);
    assert.equal(rules.moment.preset, Date.parse("2026-03-02T10:01:00Z"));
    assert.deepEqual(rules.err, ["The disk has only 40.0 GiB free.", "mariadb-backup is not installed on that server.",
      "/x does not exist on that server: make the directory first.", "/etc/hosts is not a directory.", "something new"]);
    assert.equal(rules.dirOnly, "that moment is in the future");
    p.assertClean("empty and on");
    await p.close();
  });
});
