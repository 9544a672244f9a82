// The console page in Chromium against a real console and real stand-in
// agents: the gate, adding (with the bridge of a server behind NAT),
// removing, new replication, password change, theme, language, and a
// session that ends while the page polls.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, openPage, recode, PASSWORD, loginThroughGate } from "./fixture.mjs";
import { assertAccessible } from "./a11y.mjs";

const NEW_PASSWORD = "another browser password";

describe("console page", () => {
  let c, alpha, bravo, charlie, browser;

  before(async () => {
    c = await startConsole();
    [alpha, bravo, charlie] = await Promise.all([
      startAgent("alpha", "127.0.0.2", ["--mariadb", "10.11.6"]),
      startAgent("bravo", "127.0.0.3", ["--mariadb", "10.11.6-MariaDB", "--role", "replica"]),
      startAgent("charlie", "127.0.0.4", ["--mariadb", "10.6.18", "--role", "standalone"]),
    ]);
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([alpha, bravo, charlie, c].filter(Boolean).map((p) => p.stop()));
  });

  test("setup gate, then the login gate with its forgot disclosure", async () => {
    const p = await openPage(browser, c.url);
    const { page } = p;
    const setups = [];
    page.on("request", (r) => { if (r.url().endsWith("/console/api/setup")) setups.push(r); });
    await page.goto(c.url + "/");
    await page.locator("#gate").waitFor({ state: "visible" });
    assert.equal(await page.textContent("#gate-title"), "Set the console password");
    assert.ok(await page.isVisible("#gate-pw2"));
    assert.ok(!(await page.isVisible("#gate-forgot")));
    assert.equal(await page.getAttribute("#gate-pw", "autocomplete"), "new-password");
    assert.ok(await page.evaluate(() => document.activeElement.id === "gate-pw"));
    assert.ok(!(await page.isVisible("#acts")));

    await page.fill("#gate-pw", PASSWORD);
    await page.fill("#gate-pw2", PASSWORD + "x");
    await page.click("#gate-go");
    assert.equal(await page.textContent("#gate-err"), "The two passwords differ.");
    assert.equal(setups.length, 0, "a differing repeat sends nothing");

    await page.fill("#gate-pw2", PASSWORD);
    await page.click("#gate-go");
    await page.locator("#home").waitFor({ state: "visible" });
    assert.ok(await page.isVisible("#acts"));
    await page.waitForFunction(() => document.getElementById("node-line").textContent === "No servers yet");
    assert.ok(await page.isVisible("#first"));
    assert.ok(!(await page.isVisible("#overview")));
    assert.equal(await page.inputValue("#gate-pw"), "");
    assert.match(await page.textContent("#foot-byline"), /^Quorvantis by Vellamor$/);
    assert.match(await page.textContent("#foot-ver"), /^lab-console · console \S+$/);
    p.assertClean("setup");
    await p.close();

    // Another browser: the login gate, with the command that resets the password.
    const q = await openPage(browser, c.url);
    await q.page.goto(c.url + "/");
    await q.page.locator("#gate").waitFor({ state: "visible" });
    assert.equal(await q.page.textContent("#gate-title"), "Log in");
    assert.equal(await q.page.textContent("#gate-text"), "Console lab-console.");
    assert.ok(!(await q.page.isVisible("#gate-pw2")));
    assert.equal(await q.page.getAttribute("#gate-pw", "autocomplete"), "current-password");
    await q.page.click("#gate-forgot summary");
    assert.match(await q.page.textContent("#forgot-text"), /Set a new one in a terminal on this computer:$/);
    const state = (await c.api("GET", "/console/api/state")).body;
    assert.ok(state.reset_command.includes("console-password"), state.reset_command);
    assert.equal(await q.page.textContent("#forgot-cmd"), state.reset_command);
    assert.ok(await q.page.isVisible("#forgot-cmd"));

    const wrong = (await c.api("POST", "/console/api/login", { password: "not the password" })).body.error;
    await q.page.fill("#gate-pw", "not the password");
    await q.page.click("#gate-go");
    await q.page.locator("#gate-err").waitFor({ state: "visible" });
    assert.equal(await q.page.textContent("#gate-err"), wrong);
    await loginThroughGate(q.page);
    q.assertClean("login");
    await q.close();
  });

  test("adding by code: refused, added, and through a bridge", async () => {
    await c.login();
    const p = await openPage(browser, c.url);
    const { page } = p;
    await page.goto(c.url + "/");
    await loginThroughGate(page);

    // A code that does not decode: the console's message, nothing added.
    const bad = await c.api("POST", "/console/api/servers", { code: "not a code" });
    assert.equal(bad.status, 400);
    await page.click("#first-add");
    await page.fill("#add-code", "not a code");
    await page.click("#add-go");
    await page.waitForFunction(() => document.getElementById("add-out").className.includes("bad"));
    assert.equal(await page.textContent("#add-out"), bad.body.error);
    await assertAccessible(page, "add dialog, a refused code");
    assert.equal(await page.locator(".bridge").count(), 0);
    assert.ok(await page.isEnabled("#add-go"));

    // A good code.
    await page.fill("#add-code", await alpha.code());
    await page.click("#add-go");
    await page.waitForFunction(() => document.getElementById("toast").textContent === "alpha added", null, { timeout: 60000 });
    assert.ok(!(await page.isVisible("#add-dlg")));
    await page.waitForFunction(() => document.getElementById("node-line").textContent === "1 server");
    await c.add(bravo);

    // Behind NAT: 409 with candidates opens the bridge box.
    const code = recode(await charlie.code(), { addr: "127.0.0.4:9" });
    await page.click("#add-btn");
    assert.equal(await page.inputValue("#add-code"), "");
    await page.fill("#add-code", code);
    await page.click("#add-go");
    await page.locator(".bridge").waitFor({ timeout: 60000 });
    assert.match(await page.textContent("#add-out"), /^cannot reach charlie at 127\.0\.0\.4:9/);
    assert.deepEqual(await page.$$eval("#bridge-via option", (o) => o.map((x) => x.value)), ["alpha", "bravo"]);
    assert.equal(await page.textContent(".bridge label"), "Server that charlie can connect out to (it has a public address)");
    await page.selectOption("#bridge-via", "alpha");
    await page.click(".bridge button");
    await page.locator(".bridge .cmd").waitFor();
    const command = await page.textContent(".bridge .cmd");
    assert.match(command, /^sudo quorvantis pair \S+$/);
    assert.equal(await page.textContent(".bridge p"), "Run this on charlie (works once, 10 min):");
    assert.equal(await page.textContent(".bridge .wait"), "Waiting for charlie to connect to alpha");
    await assertAccessible(page, "add dialog, a bridge command");
    // The retry keeps going until charlie runs the command.
    await page.waitForTimeout(4000);
    assert.ok(await page.isVisible("#add-dlg"));
    const ran = await charlie.admin("POST", "/admin/pair", { token: command.split(" ").pop() });
    assert.equal(ran.status, 200, JSON.stringify(ran.body));
    await page.waitForFunction(() => document.getElementById("toast").textContent === "charlie added, through alpha", null, { timeout: 60000 });
    assert.ok(!(await page.isVisible("#add-dlg")));
    await page.waitForFunction(() => document.getElementById("node-line").textContent === "3 servers", null, { timeout: 20000 });
    const row = await page.locator(".srv", { hasText: "charlie" }).textContent();
    assert.match(row, /through alpha/);
    assert.match(row, /MariaDB 10\.6\.18/);
    p.assertClean("adding");
    await p.close();
  });

  test("new replication: too few, the version check, and success opening the guide", async () => {
    const p = await openPage(browser, c.url);
    const { page } = p;
    await page.goto(c.url + "/");
    await loginThroughGate(page);
    await page.waitForFunction(() => document.querySelectorAll("#srv-list .srv:not(.down)").length === 3, null, { timeout: 30000 });

    await page.click("#new-btn");
    await page.locator("#new-dlg").waitFor();
    // bravo is a replica in its own view, so the first other server leads.
    assert.equal(await page.inputValue("#new-src"), "alpha");
    assert.equal(await page.inputValue("#new-dst"), "bravo");
    assert.ok(await page.isEnabled("#new-go"), "10.11.6-MariaDB against 10.11.6 does not block");
    await assertAccessible(page, "new replication dialog");

    const cases = [
      ["alpha", "alpha", "Choose two different servers.", true],
      ["alpha", "charlie", "charlie runs MariaDB 10.6.18, older than alpha (10.11.6). A copy can only go to the same or a newer version.", true],
      ["charlie", "alpha", null, false],
      ["bravo", "alpha", null, false],
    ];
    for (const [s, d, msg, blocking] of cases) {
      await page.selectOption("#new-src", s);
      await page.selectOption("#new-dst", d);
      const warn = await page.$eval("#new-warn", (e) => (e.hidden ? null : e.textContent));
      assert.equal(warn, msg, s + " -> " + d);
      assert.equal(await page.isDisabled("#new-go"), blocking, s + " -> " + d);
    }

    await page.selectOption("#new-src", "alpha");
    await page.selectOption("#new-dst", "bravo");
    const [nav] = await Promise.all([
      page.waitForURL(/\/s\/bravo\/#\/setup\/alpha\/3$/, { timeout: 60000 }),
      page.click("#new-go"),
    ]);
    void nav;
    p.assertClean("new replication");
    await p.close();
  });

  test("remove asks first; with one server left new replication only says so", async () => {
    const p = await openPage(browser, c.url);
    const { page } = p;
    await page.goto(c.url + "/");
    await loginThroughGate(page);
    await page.locator(".srv", { hasText: "charlie" }).waitFor();

    const removeOf = (name) => page.locator(".srv", { hasText: name }).getByRole("button", { name: "Remove" });
    await removeOf("charlie").click();
    assert.equal(await page.textContent("#ask-text"),
      "Remove charlie from this console? Replication is not touched; you can add it again with a new code.");
    assert.equal(await page.textContent("#ask-ok"), "Remove");
    await assertAccessible(page, "question dialog");
    await page.click("#ask-dlg button[value=cancel]");
    await page.waitForTimeout(300);
    assert.equal((await c.api("GET", "/console/api/overview")).body.servers.length, 3, "cancel removes nothing");

    for (const name of ["charlie", "bravo"]) {
      await removeOf(name).click();
      await page.click("#ask-ok");
      await page.waitForFunction((n) => document.getElementById("toast").textContent === n + " removed", name);
      await page.locator(".srv", { hasText: name }).waitFor({ state: "detached" });
    }
    await page.click("#new-btn");
    await page.waitForFunction(() => document.getElementById("toast").textContent === "Add at least two servers first.");
    assert.ok(!(await page.isVisible("#new-dlg")));
    p.assertClean("remove");
    await p.close();
  });

  test("password change: a wrong current password, then success", async () => {
    const p = await openPage(browser, c.url);
    const { page } = p;
    await page.goto(c.url + "/");
    await loginThroughGate(page);
    await page.click("#pw-btn");
    assert.ok(await page.evaluate(() => document.activeElement.id === "pw-old"));
    await page.fill("#pw-old", "not the password");
    await page.fill("#pw-new", NEW_PASSWORD);
    await page.fill("#pw-new2", NEW_PASSWORD + "!");
    await page.click("#pw-go");
    assert.equal(await page.textContent("#pw-err"), "The two passwords differ.");
    await assertAccessible(page, "password dialog, an error");
    await page.fill("#pw-new2", NEW_PASSWORD);
    await page.click("#pw-go");
    await page.waitForFunction(() => document.getElementById("pw-err").textContent === "The current password is not right.");
    await page.fill("#pw-old", PASSWORD);
    await page.click("#pw-go");
    await page.waitForFunction(() => document.getElementById("toast").textContent === "The password is changed.");
    assert.ok(!(await page.isVisible("#pw-dlg")));
    // Change it back through the API for the tests that follow.
    c.cookie = "";
    await c.login(NEW_PASSWORD);
    assert.equal((await c.api("POST", "/console/api/password", { old: NEW_PASSWORD, new: PASSWORD })).status, 200);
    await c.login(PASSWORD);
    p.assertClean("password");
    await p.close();
  });

  test("a session that ends while polling brings the gate back and stops polling until login", async () => {
    const p = await openPage(browser, c.url);
    const { page } = p;
    const polls = [];
    page.on("request", (r) => { if (r.url().endsWith("/console/api/overview")) polls.push(Date.now()); });
    await page.goto(c.url + "/");
    await loginThroughGate(page);
    await page.waitForFunction(() => document.getElementById("node-line").textContent === "1 server");
    // Changing the password elsewhere logs every browser out.
    c.cookie = "";
    await c.login(PASSWORD);
    assert.equal((await c.api("POST", "/console/api/password", { old: PASSWORD, new: NEW_PASSWORD })).status, 200);
    await page.locator("#gate").waitFor({ state: "visible", timeout: 15000 });
    assert.ok(!(await page.isVisible("#home")));
    assert.ok(!(await page.isVisible("#acts")));
    assert.equal(await page.textContent("#gate-title"), "Log in");
    const stopped = polls.length;
    await page.waitForTimeout(6500);
    assert.equal(polls.length, stopped, "no polling behind the gate");
    await loginThroughGate(page, NEW_PASSWORD);
    await page.waitForTimeout(6500);
    assert.ok(polls.length >= stopped + 2, "polling starts again after login");
    c.cookie = "";
    await c.login(NEW_PASSWORD);
    assert.equal((await c.api("POST", "/console/api/password", { old: NEW_PASSWORD, new: PASSWORD })).status, 200);
    await c.login(PASSWORD);
    p.assertClean("session");
    await p.close();
  });

  test("theme: the button flips it and the choice is kept", async () => {
    const p = await openPage(browser, c.url, { colorScheme: "dark" });
    const { page } = p;
    await page.goto(c.url + "/");
    await loginThroughGate(page);
    const plane = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(await plane(), "rgb(15, 21, 27)", "the system's dark scheme");
    await page.click("#theme");
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    assert.equal(await plane(), "rgb(237, 240, 243)");
    assert.equal(await page.evaluate(() => localStorage.getItem("qv-theme")), "light");
    await page.reload();
    await page.locator("#home").waitFor({ state: "visible" });
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    await page.click("#theme");
    assert.equal(await page.evaluate(() => localStorage.getItem("qv-theme")), "dark");
    assert.equal(await plane(), "rgb(15, 21, 27)");
    p.assertClean("theme");
    await p.close();
  });

  test("language: from the browser's preferences and from the selector", async () => {
    const cases = [
      [["pl-PL", "en"], "pl", "pl-PL"],
      [["de"], "en", "en-US"],
      [["de-DE", "it-CH"], "it", "it-IT"],
    ];
    for (const [langs, lang, locale] of cases) {
      const p = await openPage(browser, c.url, { languages: langs });
      await p.page.goto(c.url + "/");
      await p.page.locator("#gate").waitFor({ state: "visible" });
      assert.equal(await p.page.getAttribute("html", "lang"), lang, langs.join());
      assert.equal(await p.page.evaluate(() => LOCALE), locale);
      const title = await p.page.textContent("#gate-title");
      assert.equal(title, await p.page.evaluate(() => T("Log in")));
      if (lang !== "en") assert.notEqual(title, "Log in", "translated for " + lang);
      // The picker names the language in use in its own words.
      assert.equal(await p.page.textContent(".lang-btn"), await p.page.evaluate(() => QV_LANGS[LANG]));
      assert.equal(await p.page.getAttribute(".lang-pick[aria-current=true]", "lang"), lang);
      p.assertClean("language " + lang);
      await p.close();
    }
    const p = await openPage(browser, c.url, { languages: ["en-US"] });
    await p.page.goto(c.url + "/");
    await p.page.locator("#gate").waitFor({ state: "visible" });
    // The list opens on the language in use and closes on Escape, handing the focus back.
    await p.page.click(".lang-btn");
    assert.equal(await p.page.getAttribute(".lang-btn", "aria-expanded"), "true");
    assert.equal(await p.page.evaluate(() => document.activeElement.getAttribute("lang")), "en");
    assert.deepEqual(await p.page.$$eval(".lang-pick", (l) => l.map((b) => b.textContent)), ["English", "Polski", "Italiano"]);
    await assertAccessible(p.page, "the language list open");
    await p.page.keyboard.press("Escape");
    assert.ok(await p.page.isHidden("#lang-list"));
    assert.equal(await p.page.evaluate(() => document.activeElement.classList.contains("lang-btn")), true);
    // A click elsewhere closes it too.
    await p.page.click(".lang-btn");
    await p.page.click("#gate-title");
    assert.ok(await p.page.isHidden("#lang-list"));
    await p.page.click(".lang-btn");
    await Promise.all([p.page.waitForEvent("load"), p.page.click(".lang-pick[lang=it]")]);
    await p.page.locator("#gate").waitFor({ state: "visible" });
    assert.equal(await p.page.getAttribute("html", "lang"), "it");
    assert.equal(await p.page.evaluate(() => localStorage.getItem("qv-lang")), "it");
    assert.equal(await p.page.textContent("#gate-go"), await p.page.evaluate(() => T("Log in")));
    p.assertClean("selector");
    await p.close();
  });

  test("a server stored but not answering yet (202) is an error in the dialog, not an added server", async () => {
    const delta = await startAgent("delta", "127.0.0.5");
    try {
      // Pairing goes through; the agent's control API then refuses every call.
      await delta.admin("POST", "/admin/faults", { scope: "api", path: "/about", status: 503, body: '{"error":"starting up"}' });
      await c.login();
      const p = await openPage(browser, c.url);
      const { page } = p;
      await page.goto(c.url + "/");
      await loginThroughGate(page);
      await page.click("#add-btn");
      await page.fill("#add-code", await delta.code());
      const answer = page.waitForResponse((q) => new URL(q.url()).pathname === "/console/api/servers" && q.request().method() === "POST", { timeout: 90000 });
      await page.click("#add-go");
      assert.equal((await answer).status(), 202);
      await page.waitForFunction(() => document.getElementById("add-out").className.includes("bad"));
      assert.match(await page.textContent("#add-out"), /cannot talk to it yet/);
      assert.ok(await page.isVisible("#add-dlg"), "the dialog stays open");
      assert.ok(await page.isEnabled("#add-go"));
      assert.notEqual(await page.textContent("#toast"), "delta added");
      // The stored server shows in the list.
      await page.waitForFunction(() => [...document.querySelectorAll("#srv-list .srv-name")].some((n) => n.textContent === "delta"), null, { timeout: 15000 });
      p.assertClean("202");
      await p.close();
    } finally {
      await c.api("DELETE", "/console/api/servers/delta");
      await delta.stop();
    }
  });
});
