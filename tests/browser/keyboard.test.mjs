// The console and a dashboard driven by the keyboard alone: Tab, Shift+Tab,
// Enter, Space and Escape (and typing into fields). Logging in, adding a
// server by its code, opening its dashboard, every tab, starting and
// cancelling a planned switch, the messages, the theme on both pages and the
// language. After every key the focus is on an element of the page, never on
// its body, and where it lands the focus ring shows.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, openPage, pairForReplication, shot, PASSWORD } from "./fixture.mjs";

describe("keyboard only", () => {
  let c, m, r, browser;

  before(async () => {
    c = await startConsole();
    [m, r] = await Promise.all([startAgent("db1", "127.0.0.2"), startAgent("db2", "127.0.0.3", ["--role", "replica"])]);
    await c.login();
    await c.add(m);
    await pairForReplication(m, r);
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([m, r, c].filter(Boolean).map((x) => x.stop()));
  });

  // Where the focus is: what it is, whether it is the body, and whether its ring shows.
  const focusNow = (page) => page.evaluate(() => {
    const a = document.activeElement;
    const cs = a ? getComputedStyle(a) : null;
    return {
      body: !a || a === document.body || a === document.documentElement,
      what: a ? a.tagName.toLowerCase() + (a.id ? "#" + a.id : "") + " " + (a.textContent || "").trim().slice(0, 40) : "none",
      ring: !!a && a.matches(":focus-visible") && cs.outlineStyle !== "none" && parseFloat(cs.outlineWidth) > 0,
    };
  });
  async function notOnBody(page, after) {
    const f = await focusNow(page);
    assert.ok(!f.body, "focus lost to the page's body after " + after);
    return f;
  }
  // Tabs (or Shift+Tabs) until the focused element matches sel.
  async function tabTo(page, sel, { back = false, max = 120 } = {}) {
    for (let i = 0; i < max; i++) {
      await page.keyboard.press(back ? "Shift+Tab" : "Tab");
      const f = await notOnBody(page, (back ? "Shift+Tab" : "Tab") + " towards " + sel);
      if (await page.evaluate((q) => document.activeElement.matches(q), sel)) {
        assert.ok(f.ring, "no visible focus ring on " + f.what);
        return;
      }
    }
    throw new Error("Tab never reached " + sel);
  }
  async function press(page, key, what) {
    await page.keyboard.press(key);
    return notOnBody(page, key + " on " + what);
  }

  test("log in, add a server, a dashboard's tabs, a planned switch, messages and theme", async () => {
    const p = await openPage(browser, c.url);
    const { page } = p;
    await page.goto(c.url + "/");
    await page.locator("#gate-pw").waitFor({ state: "visible" });
    // The gate puts the focus into its field.
    assert.equal(await page.evaluate(() => document.activeElement.id), "gate-pw");
    await page.keyboard.type(PASSWORD);
    await press(page, "Enter", "the password");
    await page.locator("#home").waitFor({ state: "visible" });
    await notOnBody(page, "logging in");

    // Add db2 by its code: the dialog opens on its field and gives the focus back when it closes.
    await tabTo(page, "#add-btn", { back: true });
    await press(page, "Enter", "Add server");
    assert.equal(await page.evaluate(() => document.activeElement.id), "add-code");
    await page.keyboard.type(await r.code());
    await tabTo(page, "#add-go");
    await shot(page, "keyboard-add-dialog");
    await press(page, "Enter", "Add");
    await page.waitForFunction(() => document.getElementById("toast").textContent === "db2 added", null, { timeout: 60000 });
    await page.waitForFunction(() => !document.getElementById("add-dlg").open);
    assert.equal(await page.evaluate(() => document.activeElement.id), "add-btn", "the focus is back on the opener");

    // Escape closes a dialog and hands the focus back too.
    await press(page, "Enter", "Add server again");
    await press(page, "Escape", "the add dialog");
    assert.equal(await page.evaluate(() => document.activeElement.id), "add-btn");

    // The theme by Space.
    await tabTo(page, "#theme");
    const before = await page.evaluate(() => document.documentElement.getAttribute("data-theme"));
    await press(page, "Space", "the theme button");
    assert.notEqual(await page.evaluate(() => document.documentElement.getAttribute("data-theme")), before);
    await press(page, "Space", "the theme button again");

    // db2's dashboard from the server list, by Enter on its link.
    await page.waitForFunction(() => !!document.querySelector('#srv-list a[href="/s/db2/"]'), null, { timeout: 30000 });
    await tabTo(page, '#srv-list a[href="/s/db2/"]');
    await page.keyboard.press("Enter");
    await page.waitForURL(c.url + "/s/db2/");
    await page.waitForFunction(() => snap !== null, null, { timeout: 20000 });

    // Every tab, from the tab bar, left to right.
    for (const tab of ["activity", "files", "network", "advisor", "history", "settings"]) {
      await tabTo(page, `#ztabs a[data-tab="${tab}"]`);
      await press(page, "Enter", "the " + tab + " tab");
      await page.waitForFunction((t) => document.body.getAttribute("data-tab") === t, tab);
      await notOnBody(page, "opening the " + tab + " tab");
    }

    // A planned switch on the Roles tab: started, then cancelled; the
    // question takes the focus on its safe answer and gives it back.
    await tabTo(page, '#ztabs a[data-tab="switch"]', { back: true });
    await press(page, "Enter", "the Roles tab");
    await page.waitForFunction(() => document.getElementById("sw-switch") && !document.getElementById("sw-switch").disabled, null, { timeout: 20000 });
    await tabTo(page, "#sw-switch");
    await press(page, "Enter", "Switch roles");
    assert.equal(await page.evaluate(() => document.activeElement.id), "sw-no");
    await shot(page, "keyboard-switch-question");
    await press(page, "Enter", "Cancel");
    assert.equal(await page.evaluate(() => document.activeElement.id), "sw-switch");
    // A redraw of the box keeps it there.
    await page.evaluate(() => swDrawBox(true));
    assert.equal(await page.evaluate(() => document.activeElement.id), "sw-switch");

    // The messages: the panel takes the focus, Escape gives it back to the bell.
    await tabTo(page, "#bell", { back: true });
    await press(page, "Enter", "the bell");
    assert.equal(await page.evaluate(() => document.activeElement.id), "notices");
    await press(page, "Escape", "the messages");
    assert.equal(await page.evaluate(() => document.activeElement.id), "bell");
    // Back to the pair from the first tab.
    await tabTo(page, '#ztabs a[data-tab="pairs"]');
    await press(page, "Enter", "the Overview tab");
    await page.waitForFunction(() => /^(pair|pairs)$/.test(document.body.getAttribute("data-tab")));
    await notOnBody(page, "opening the Overview tab");

    // The dashboard's theme by Space, and back.
    await tabTo(page, "#theme", { back: true });
    const dashTheme = await page.evaluate(() => document.documentElement.getAttribute("data-theme"));
    await press(page, "Space", "the dashboard's theme button");
    assert.notEqual(await page.evaluate(() => document.documentElement.getAttribute("data-theme")), dashTheme);
    await press(page, "Space", "the dashboard's theme button again");

    // The language: Enter opens the list on the language in use, Escape
    // closes it onto its button; Tab reaches another language, Enter takes it.
    await tabTo(page, ".lang-btn", { back: true });
    await press(page, "Enter", "the language button");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("lang")), "en");
    await press(page, "Escape", "the language list");
    assert.ok(await page.evaluate(() => document.activeElement.classList.contains("lang-btn") && document.getElementById("lang-list").hidden));
    await press(page, "Space", "the language button");
    await tabTo(page, ".lang-pick[lang=it]");
    await shot(page, "keyboard-language");
    await Promise.all([page.waitForEvent("load"), page.keyboard.press("Enter")]);
    await page.waitForFunction(() => snap !== null, null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => document.documentElement.lang), "it");
    assert.equal(await page.textContent('#ztabs a[data-tab="history"]'), "Cronologia");
    p.assertClean("keyboard");
    await p.close();
  });
});
