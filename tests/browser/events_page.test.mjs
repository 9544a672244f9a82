// The console page's bell, event list and alert settings in Chromium, in
// both themes at 1280 and 700 px: the count of unseen events, the list with
// a hostile name shown as text, "mark as seen" remembered by the console, a
// bad setting refused with its message, and "Send a test event" answering
// per channel.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startConsole, launch, openPage, loginThroughGate, shot } from "./fixture.mjs";

const NAME = "<img src=x>lab\"&'";

test("bell, list, mark as seen and settings", async () => {
  const c = await startConsole(["--name", NAME]);
  const browser = await launch();
  try {
    await c.login();
    for (let i = 0; i < 2; i++) {
      const r = await c.api("POST", "/console/api/alerts/test", {});
      assert.equal(r.status, 200, JSON.stringify(r.body));
    }
    const views = [
      // The first view's "Send a test event" adds the one the second finds unseen.
      { name: "light-1280", colorScheme: "light", viewport: { width: 1280, height: 860 }, unseen: 2, total: 2, label: "2 events not seen", interval: 30 },
      { name: "dark-700", colorScheme: "dark", viewport: { width: 700, height: 900 }, unseen: 1, total: 3, label: "1 event not seen", interval: 45 },
    ];
    for (const v of views) {
      const p = await openPage(browser, c.url, { colorScheme: v.colorScheme, viewport: v.viewport });
      const { page } = p;
      await page.goto(c.url + "/");
      await loginThroughGate(page);
      await page.locator("#bell").waitFor({ state: "visible" });
      await page.waitForFunction((n) => document.getElementById("bell-count").textContent === n && !document.getElementById("bell-count").hidden, String(v.unseen));
      assert.equal(await page.getAttribute("#bell", "aria-label"), v.label);
      await page.click("#bell");
      await page.locator("#events-dlg").waitFor({ state: "visible" });
      const texts = await page.locator("#events-list .ev-text").allTextContents();
      assert.deepEqual(texts, Array(v.total).fill("Test event from " + NAME));
      assert.equal(await page.locator("#events-list img").count(), 0, "a name became markup");
      assert.equal(await page.locator("#events-list .ev.new").count(), v.unseen);
      await shot(page, "events-" + v.name);
      await page.click("#events-seen");
      await page.waitForFunction(() => document.getElementById("bell-count").hidden);
      assert.equal(await page.locator("#events-list .ev.new").count(), 0);
      assert.equal((await c.api("GET", "/console/api/events")).body.unseen, 0);

      // Settings: a bad interval is refused with its sentence and changes nothing.
      await page.click("#events-settings");
      await page.locator("#alerts-dlg").waitFor({ state: "visible" });
      await page.evaluate(() => { document.getElementById("al-interval").removeAttribute("max"); });
      await page.fill("#al-interval", "601");
      await page.click("#al-form button[type=submit]");
      await page.locator("#al-err").waitFor({ state: "visible" });
      assert.equal(await page.textContent("#al-err"), "The interval must be a whole number of seconds from 10 to 600.");
      assert.equal((await c.api("GET", "/console/api/alerts")).body.interval_s, v.interval);
      await page.fill("#al-interval", "45");
      await page.click("#al-test");
      await page.locator("#al-results li.ok").first().waitFor();
      assert.deepEqual(await page.locator("#al-results li").allTextContents(), ["Event log: kept"]);
      await shot(page, "alerts-settings-" + v.name);
      await page.click("#al-form button[type=submit]");
      await page.locator("#alerts-dlg").waitFor({ state: "hidden" });
      assert.equal((await c.api("GET", "/console/api/alerts")).body.interval_s, 45);
      p.assertClean(v.name);
      await p.close();
    }
  } finally {
    await browser.close();
    await c.stop();
  }
});
