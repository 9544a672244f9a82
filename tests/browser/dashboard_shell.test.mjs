// A server's dashboard under the console, in Chromium against a real console
// and stand-in agents: where its requests go, the tabs and routes, the
// footer, the end of a session, and the formatters and translation
// functions evaluated as tables inside the page.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openLoggedIn, startPairedConsole } from "./fixture.mjs";

describe("dashboard shell", () => {
  let c, m, r, browser;
  let fleet;

  before(async () => {
    // db2 replicates from db1 (its snapshot then has the link db1>db2).
    fleet = await startPairedConsole();
    ({ c, m, r, browser } = fleet);
  });
  after(async () => { await fleet?.stop(); });

  const dashboard = (path, options) => openLoggedIn(browser, c, path, options);

  test("requests go through the console with the marker; header line, footer and console link", async () => {
    const p = await dashboard("/s/db2/");
    const { page } = p;
    const snapshot = await page.waitForRequest((q) => new URL(q.url()).pathname === "/s/db2/api/v1/dashboard");
    assert.equal(snapshot.headers()["x-qv"], "1");
    await page.waitForFunction(() => /^db2, replica, .*, MariaDB \S+, agent \S+ up \d/.test(document.getElementById("node-line").textContent));
    assert.equal(await page.getAttribute("#node-line", "title"), await page.textContent("#node-line"));
    // The second request asks only for samples newer than the newest one.
    const next = await page.waitForRequest((q) => q.url().includes("/s/db2/api/v1/dashboard?since="));
    const since = Number(new URL(next.url()).searchParams.get("since"));
    assert.ok(since > Date.now() - 60000 && since <= Date.now(), String(since));
    const buffer = await page.evaluate(() => ({ n: samples.length, first: samples[0].t, ordered: samples.every((s, i) => i === 0 || samples[i - 1].t < s.t) }));
    assert.ok(buffer.n > 100 && buffer.ordered && buffer.first >= Date.now() - 3600000 - 5000, JSON.stringify(buffer));
    assert.equal(await page.getAttribute(".console-back", "href"), "/");
    assert.equal(await page.evaluate(() => document.querySelector(".brand").nextElementSibling.className), "console-back");
    assert.equal(await page.getAttribute("#foot-manual", "href"), "api/v1/manual");
    // The about record fills the footer and the title.
    await page.waitForFunction(() => document.getElementById("foot-ver").textContent !== "");
    assert.equal(await page.textContent("#foot-ver"), "db2 · agent 1.4.0-sim");
    assert.equal(await page.textContent("#foot-byline"), "Quorvantis by Vellamor");
    assert.equal(await page.textContent("#foot-site"), "quorvantis.com");
    assert.equal(await page.getAttribute("#foot-site", "href"), "https://quorvantis.com");
    assert.equal(await page.title(), "Quorvantis");
    assert.ok(await page.isVisible("#cards .pcard"));
    assert.equal(await page.getAttribute('#ztabs a[data-tab="pairs"]', "aria-current"), "page");
    p.assertClean("shell");
    await p.close();
  });

  test("tabs and routes: a tab, a local pair, a remote pair and back", async () => {
    const p = await dashboard("/s/db2/#/pair/other1/other2");
    const { page } = p;
    // Before the first snapshot the fragment shows the pair view; the second
    // routing finds no such link and shows the remote summary.
    await page.waitForFunction(() => document.body.getAttribute("data-view") === "remote", null, { timeout: 10000 });
    assert.equal(await page.textContent("#rp-title"), "other1 → other2");
    assert.equal(await page.textContent("#crumb-pair"), "other1 → other2");
    assert.ok(await page.isVisible("#crumbs"));
    assert.ok(!(await page.isVisible("#overview")));
    assert.equal(await page.getAttribute('#ztabs a[data-tab="pairs"]', "href"), "#/pair/other1/other2");
    await page.waitForFunction(() => document.getElementById("rp-text").textContent === "This pair is not visible from this node right now.");

    const tabs = [];
    await page.exposeFunction("qvTestTab", (t) => tabs.push(t));
    await page.evaluate(() => window.addEventListener("qv-tab", (e) => window.qvTestTab(e.detail)));
    await page.click('#ztabs a[data-tab="network"]');
    await page.waitForFunction(() => document.body.getAttribute("data-tab") === "network");
    assert.equal(await page.getAttribute('#ztabs a[data-tab="network"]', "aria-current"), "page");
    assert.ok(!(await page.isVisible("#crumbs")));

    await page.evaluate(() => { location.hash = "#/pair/db1/db2"; });
    await page.waitForFunction(() => document.body.getAttribute("data-view") === "pair");
    assert.equal(await page.evaluate(() => pairId), "db1>db2");
    assert.ok(await page.isVisible("#hero"));
    await page.click("#crumbs a");
    await page.waitForFunction(() => document.body.getAttribute("data-view") === "overview");
    assert.equal(await page.evaluate(() => pairId), null);
    await page.waitForTimeout(50);
    assert.deepEqual(tabs, ["network", "pair", "pairs"]);
    p.assertClean("routes");
    await p.close();
  });

  test("a session that ends sends the dashboard to the console's login", async () => {
    const p = await dashboard("/s/db1/");
    const { page } = p;
    await page.waitForFunction(() => snap !== null);
    await page.evaluate(() => fetch("/console/api/logout", { method: "POST", headers: { "X-QV": "1" } }));
    await page.waitForURL(c.url + "/", { timeout: 10000 });
    await page.locator("#gate").waitFor({ state: "visible" });
    p.assertClean("logout");
    await p.close();
  });

  test("formatters and translation, as tables inside the page", async () => {
    for (const lang of ["en", "pl"]) {
      const p = await dashboard("/s/db1/", { languages: [lang === "pl" ? "pl-PL" : "en-US"] });
      const got = await p.page.evaluate(() => {
        const back = (s) => new Date(Date.now() - s * 1000).toISOString();
        return {
          bytes: [0, null, "x", 1023, 1536, 1048576, 5 * 1024 ** 4, 2000 * 1024 ** 4].map(bytes),
          ago: ["", back(4), back(5), back(89), back(90), back(5399), back(5400), back(-60)].map(ago),
          uptime: ["", back(59 * 60), back(25 * 3600), back(3 * 3600 + 120)].map(uptime),
          fmtInt: [null, undefined, 0, 1234567].map(fmtInt),
          fmtMs: [null, 0.42, 9.96, 10.4, 1234.5].map(fmtMs),
          fmtRate: [null, 0, 2.25, 10.4, 2500].map(fmtRate),
          niceMax: [0, 1, 1.5, 3, 7, 22, 250, 251].map(niceMax),
          tn: [0, 1, 2, 4, 5, 22, 1.5].map((n) => Tn(n, "{n} pair", "{n} pairs")),
          missing: T("Hello {name} and {other}", { name: "db1" }),
          nested: T("A {x} B", { x: { tpl: "{n} server", other: "{n} servers", args: { n: 3 } } }),
          tm: [Tm({ tpl: "Reported by {name}", args: { name: "db9" } }), Tm(null, "plain"), Tm("text"), Tm(undefined)],
          phase: [lastPhaseFromLog([]), lastPhaseFromLog(["x receiving snapshot", "applying redo now"]),
                  lastPhaseFromLog(["swapping and configuring"])],
        };
      });
      if (lang === "en") {
        assert.deepEqual(got.bytes, ["0 B", "0 B", "0 B", "1023 B", "1.5 KiB", "1.0 MiB", "5.0 TiB", "2,000.0 TiB"]);
        assert.deepEqual(got.ago, ["never", "just now", "5 s ago", "89 s ago", "2 min ago", "90 min ago", "2 h ago", "just now"]);
        assert.deepEqual(got.uptime, ["", "59 min", "1 d 1 h", "3 h 2 min"]);
        assert.deepEqual(got.fmtInt, ["?", "?", "0", "1,234,567"]);
        assert.deepEqual(got.fmtMs, ["?", "0.4 ms", "10.0 ms", "10 ms", "1235 ms"]);
        assert.deepEqual(got.fmtRate, ["?", "0.0", "2.3", "10", "2,500"]);
        assert.deepEqual(got.tn, ["0 pairs", "1 pair", "2 pairs", "4 pairs", "5 pairs", "22 pairs", "1.5 pairs"]);
        assert.equal(got.missing, "Hello db1 and {other}");
        assert.equal(got.nested, "A 3 servers B");
        assert.deepEqual(got.tm, ["Reported by db9", "plain", "text", ""]);
      } else {
        assert.equal(got.bytes[4], "1,5 KiB");
        const forms = await p.page.evaluate(() => QV_DICT.pl["{n} pair|{n} pairs"]);
        assert.ok(forms && forms.one && forms.few && forms.many, "Polish has the plural of pairs");
        assert.deepEqual(got.tn.slice(1, 5),
          [forms.one.replace("{n}", "1"), forms.few.replace("{n}", "2"), forms.few.replace("{n}", "4"), forms.many.replace("{n}", "5")]);
      }
      assert.deepEqual(got.niceMax, [1, 1, 2, 5, 10, 25, 250, 500]);
      assert.deepEqual(got.phase, ["preparing", "applying", "configuring"]);
      p.assertClean("tables " + lang);
      await p.close();
    }
  });
});
