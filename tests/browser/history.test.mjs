// The History tab in Chromium through the console, against a master and its
// replica as real stand-in agents: the master's page asks the replica, which
// keeps the history. Turning it on from the sizing, the slider and the
// interval, markers, the second MariaDB through its phases, putting
// production back, and the fallbacks when the replica does not answer.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, loginThroughGate, shot, startPairedConsole } from "./fixture.mjs";
import { assertAccessible, recordSpoken, spoken } from "./a11y.mjs";

describe("history tab", () => {
  let c, m, r, browser, cookies;
  let fleet;

  before(async () => {
    // db2 replicates from db1: db1's link is db1>db2 with db1 the master.
    fleet = await startPairedConsole();
    ({ c, m, r, browser } = fleet);
  });
  after(async () => { await fleet?.stop(); });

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
    // One step of the slider away from what is kept offers the change.
    await page.focus("#hist-budget");
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => /^Change to [\d.,]+ GiB, a full copy every 3 days$/.test(document.getElementById("hist-keep-btn").textContent) &&
      !document.getElementById("hist-keep-btn").hidden);
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction(() => document.getElementById("hist-keep-btn").hidden);

    // Pure rules of the page, as tables.
    const rules = await page.evaluate(() => ({
      scale: [2 ** 40, 0, 400 * 2 ** 20, 401 * 2 ** 20].map((top) => histSliderScale({ slider_max: top }, 0)),
      moment: histMomentRange({ from: "2026-03-02T10:00:00Z", now: "2026-03-02T10:30:00Z" }),
      err: ["the disk has 40.0 GiB free", "mariadb-backup is not installed on this server", "/x does not exist on this server",
            "/etc/hosts is not a directory", "something new"].map((t) => histErrText(t)),
      dirOnly: histErrText("that moment is in the future", true),
      // A finished rollback stays in sight for an hour.
      job: [59, 61].map((min) => {
        hist.job = { kind: "rollback", phase: "done", peer: "db1", log: ["x"], finished_at: new Date(Date.now() - min * 60000).toISOString() };
        const shown = histRollbackBlock() !== null;
        hist.job = null;
        return shown;
      }),
    }));
    assert.deepEqual(rules.job, [true, false]);
    assert.deepEqual(rules.scale.map((s) => [s.step / 2 ** 20, s.max / 2 ** 20]),
      [[4096, 2 ** 20], [1, 64], [1, 400], [2, 402]]);
    assert.equal(rules.moment.preset, Date.parse("2026-03-02T10:01:00Z"));
    assert.deepEqual(rules.err, ["The disk has only 40.0 GiB free.", "mariadb-backup is not installed on that server.",
      "/x does not exist on that server: make the directory first.", "/etc/hosts is not a directory.", "something new"]);
    assert.equal(rules.dirOnly, "that moment is in the future");
    p.assertClean("empty and on");
    await p.close();
  });

  test("markers: made on the master, fetched and pinned by the replica; the agent's errors and names translated", async () => {
    await r.stage("/admin/history", { fetch_markers: false });
    const p = await historyPage("db1");
    const { page } = p;
    await page.locator("#hist-mark-name").waitFor();
    await page.fill("#hist-mark-name", "   ");
    await page.click("#hist-mark");
    await page.waitForFunction(() => document.querySelector("#hist-markers .hist-err").textContent === "A marker needs a name.");
    await page.fill("#hist-mark-name", "before the deploy of 2.0");
    await page.click("#hist-mark");
    const made = page.locator("#hist-mark-list li", { hasText: "before the deploy of 2.0" });
    await made.waitFor();
    assert.equal(await page.inputValue("#hist-mark-name"), "");
    assert.match(await made.innerText(), /made on db1 · not yet fetched by the server that keeps the history/);
    assert.equal(await made.locator("button").count(), 0, "neither going back nor pinning before the replica has it");

    // Once the replica fetches it, it can be pinned there.
    await r.stage("/admin/history", { fetch_markers: true });
    // (the status is read again here rather than waiting for the page's next read)
    for (let i = 0; i < 30 && !(await made.locator('[data-act="pin"]').count()); i++) {
      await page.evaluate(() => histLoadStatus());
      await page.waitForTimeout(500);
    }
    assert.doesNotMatch(await made.innerText(), /not yet fetched/);
    await made.locator('[data-act="pin"]').click();
    await page.waitForFunction(() => [...document.querySelectorAll("#hist-mark-list li")].some((x) =>
      x.textContent.includes("before the deploy of 2.0") && x.querySelector(".tag") && x.querySelector('[data-act="pin"]').textContent === "Lift the pin"));
    const kept = (await r.admin("GET", "/admin/history")).body.status.markers.find((x) => x.name === "before the deploy of 2.0");
    assert.equal(kept.pinned, true);
    assert.equal(kept.origin, "db1");

    const names = await page.evaluate(() => {
      const keep = LANG;
      LANG = "pl";
      const out = [histMarkerName({ auto: true, name: "before the update to 1.2.3" }), histMarkerName({ auto: false, name: "before the update to 1.2.3" }),
        T("before the update to {version}", { version: "1.2.3" })];
      LANG = keep;
      return out;
    });
    assert.equal(names[0], names[2]);
    assert.notEqual(names[0], "before the update to 1.2.3");
    assert.equal(names[1], "before the update to 1.2.3", "a name typed by a person stays as it is");
    p.assertClean("markers");
    await p.close();
  });

  test("a second MariaDB as of a time and as of a marker, followed to ready and removed; a failed one", async () => {
    await r.stage("/admin/history", { kept_days: 3, every: 1, restore_step_s: 2 });
    const p = await historyPage("db1");
    const { page } = p;
    await page.locator("#hist-moment").waitFor();
    // Preset to an hour before the replica's present time, in local minutes.
    const preset = await page.evaluate(() => histLocalField(Math.floor((histMs(hist.status.now) - 3600000) / 60000) * 60000));
    assert.equal(await page.inputValue("#hist-moment"), preset);
    await recordSpoken(page, ["history-say"]);
    const sent = page.waitForRequest((q) => q.url().endsWith("/s/db2/api/v1/history/restore"));
    await page.click("#hist-build");
    assert.equal(JSON.parse((await sent).postData()).at, await page.evaluate((v) => new Date(v).toISOString(), preset));
    await page.waitForFunction(() => /^Building the database as of .*: (unpacking the full copy|making the copy consistent|starting the second MariaDB|applying the binary log up to the moment)\.$/
      .test(document.getElementById("hist-restore")?.textContent));
    await assertAccessible(page, "history, a second MariaDB being built");
    await r.stage("/admin/history", { restore_step_s: 1 });
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "ready", null, { timeout: 15000 });
    // Its phases are spoken as they change, each once, ready last.
    const said = await spoken(page, "history-say");
    assert.deepEqual(said, [...new Set(said)], "spoken twice: " + JSON.stringify(said));
    assert.ok(said.length >= 2 && said.slice(0, -1).every((t) => /^Building the database as of /.test(t)), JSON.stringify(said));
    assert.match(said[said.length - 1], /^A second MariaDB with the database as of .* is ready on db2\.$/);
    await assertAccessible(page, "history, a second MariaDB ready");
    const back = await text(page, "#hist-back");
    assert.match(back, /A second MariaDB with the database as of .* is ready on db2\./);
    assert.match(back, /It stops at that second: transactions of the second itself are not in it\./);
    assert.match(back, /mariadb-dump --socket=\/run\/quorvantis\/restore\/mysqld\.sock DATABASE TABLE > table\.sql/);
    assert.equal(await page.locator('#hist-mark-list [data-act="back"]').count(), 0, "no going back while one is there");
    await shot(page, "history-restore-ready");
    await page.click("#hist-remove");
    assert.ok(await page.isDisabled("#hist-remove"));
    await page.waitForFunction(() => !document.getElementById("hist-restore"), null, { timeout: 15000 });

    // As of the automatic marker: exactly after its transaction.
    await page.locator("#hist-mark-list li", { hasText: "before the update to 1.4.0" }).locator('[data-act="back"]').click();
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "ready", null, { timeout: 15000 });
    assert.match(await text(page, "#hist-restore"), /as of the marker “before the update to 1\.4\.0” \(.+\) is ready on db2/);
    assert.match(await text(page, "#hist-back"), /It stops exactly after the marker's transaction\./);
    await page.click("#hist-remove");
    await page.waitForFunction(() => !document.getElementById("hist-restore"), null, { timeout: 15000 });

    // A tool missing on the replica stops it; the reason reads as the page's own.
    await r.stage("/admin/history", { fail_restore: { phase: "starting", error: "mariadbd is not installed on this server" } });
    await page.click("#hist-build");
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "failed", null, { timeout: 15000 });
    assert.match(await text(page, "#hist-restore"), /^Going back to .* did not work: mariadbd is not installed on that server\.$/);
    await page.waitForFunction(() => /^Going back to .* did not work: mariadbd is not installed on that server\.$/.test(document.getElementById("history-say").textContent));
    await assertAccessible(page, "history, a second MariaDB that failed");
    await page.click("#hist-remove");
    await page.waitForFunction(() => !document.getElementById("hist-restore"), null, { timeout: 15000 });
    p.assertClean("restore");
    await p.close();
  });

  test("a redraw keeps the focus and what is being typed; a question that closes hands the focus back to its opener", async () => {
    const p = await historyPage("db1");
    const { page } = p;
    const pin = page.locator('#hist-mark-list [data-act="pin"]').first();
    await pin.waitFor();
    await page.locator("#hist-moment").waitFor();
    const focused = () => page.evaluate(() => {
      const a = document.activeElement;
      return a === document.body ? "body" : (a.id || a.getAttribute("data-act") + " in " + a.closest("li")?.textContent.slice(0, 40));
    });
    const redraw = () => page.evaluate(() => histLoadStatus());

    // A marker's button (no id of its own) keeps the focus across a read.
    await pin.focus();
    const onPin = await focused();
    await redraw();
    assert.equal(await focused(), onPin);

    // A moment typed halfway (a date field has no value until it is whole):
    // the field being typed in stays itself across the redraw, focused.
    await page.focus("#hist-moment");
    await page.evaluate(() => { document.getElementById("hist-moment").qvSeen = true; });
    await page.keyboard.type("0");
    await redraw();
    assert.equal(await page.evaluate(() => document.activeElement.qvSeen === true && document.activeElement.isConnected), true,
      "the same field, still focused");
    // A marker's name typed halfway keeps its text and caret.
    await page.focus("#hist-mark-name");
    await page.keyboard.type("before the");
    await page.evaluate(() => document.getElementById("hist-mark-name").setSelectionRange(3, 3));
    await redraw();
    assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.value, document.activeElement.selectionStart]),
      ["hist-mark-name", "before the", 3]);

    // A question takes the focus on its safe answer and gives it back when it closes.
    await page.focus("#hist-stop");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement.id === "hist-stop-no");
    await redraw();
    assert.equal(await focused(), "hist-stop-no");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement.id === "hist-stop");
    p.assertClean("focus");
    await p.close();
  });

  test("putting production back: refused with a wrong name, run with the right one; its block on both pages and the master's alert bar", async () => {
    // Steps of 2 s leave the master's alert bar, read every few seconds, time to show the run.
    await r.stage("/admin/history", { kept_days: 2, every: 1, restore_step_s: 1, rollback_step_s: 2, copy_s: 2 });
    const p = await historyPage("db1", { viewport: { width: 700, height: 900 }, colorScheme: "dark" });
    const { page } = p;
    await page.click("#hist-build");
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "ready", null, { timeout: 15000 });
    await page.click("#hist-rb-open");
    await page.fill("#hist-rb-name", "db9");
    await page.check("#hist-rb-stay");
    await page.uncheck("#hist-rb-stay");
    assert.equal(await page.getAttribute("#hist-rb-name", "placeholder"), "db1");
    await page.click("#hist-rb-go");
    await page.waitForFunction(() => /type the name of the master \(db1\) to confirm/.test(document.querySelector("#hist-putback .hist-err").textContent));
    assert.ok(await page.isEnabled("#hist-rb-go"));
    assert.equal(await page.inputValue("#hist-rb-name"), "db9", "what was typed stays");
    await shot(page, "history-putback-narrow-dark");
    await assertAccessible(page, "history, putting production back refused, narrow and dark");
    await recordSpoken(page, ["history-say"]);
    await page.fill("#hist-rb-name", "db1 ");
    await page.click("#hist-rb-go");
    await page.waitForFunction(() => document.getElementById("hist-rb")?.dataset.phase === "running");
    await assertAccessible(page, "history, production being put back");
    assert.match(await text(page, "#hist-rb"), /Production is being put back to an earlier moment…\s+db1 blocks writes meanwhile\./);
    // The master's own switch state drives the alert bar on its page.
    await page.waitForFunction(() => document.body.getAttribute("data-rollback") === "1", null, { timeout: 10000 });
    await page.waitForFunction(() => /Production is being put back to an earlier moment/.test(document.getElementById("switch-alert").textContent));
    assert.ok(await page.isVisible("#switch-alert"));
    await page.waitForFunction(() => document.getElementById("hist-rb")?.dataset.phase === "done", null, { timeout: 20000 });
    assert.match(await text(page, "#hist-rb"), /Production was put back to the earlier moment\s+Both servers hold the earlier data, and db1 is the master again; this server replicates from it\./);
    assert.match(await text(page, "#hist-rb .hist-log"), /db1 is the master again; db2 replicates from it/);
    // Spoken: the start once, the steps as they were logged, the result once.
    await page.waitForFunction(() => /^Production was put back to the earlier moment/.test(document.getElementById("history-say").textContent));
    const said = await spoken(page, "history-say");
    const heads = said.flatMap((t) => t.match(/Production is being put back to an earlier moment…|Production was put back to the earlier moment/g) || []);
    assert.deepEqual(heads, ["Production is being put back to an earlier moment…", "Production was put back to the earlier moment"], JSON.stringify(said));
    const logged = (await text(page, "#hist-rb .hist-log")).split("\n").filter(Boolean);
    assert.ok(logged.some((l) => said.some((t) => t.includes(l))), "no step spoken: " + JSON.stringify(said));
    assert.equal(new Set(said).size, said.length, "spoken twice: " + JSON.stringify(said));
    await assertAccessible(page, "history, production put back");
    // The restore block goes with the history's own next answer, which may come a poll after the job's.
    await page.waitForFunction(() => !document.getElementById("hist-restore")?.checkVisibility(), null, { timeout: 10000 })
      .catch(() => assert.fail("the second MariaDB became production, yet its block stays"));
    await page.waitForFunction(() => /Production was put back to an earlier moment, so the history started a new chain/.test(document.getElementById("hist-text").textContent));
    const undo = page.locator("#hist-mark-list li", { hasText: "before going back" });
    assert.match(await undo.innerText(), /automatic/);
    assert.equal(await undo.locator(".tag").count(), 1, "pinned");
    await shot(page, "history-rolled-back-narrow-dark");

    // The replica's own page shows the same job.
    const q = await historyPage("db2");
    await q.page.waitForFunction(() => document.getElementById("hist-rb")?.dataset.phase === "done");
    await q.page.click("#hist-rb .btn.link");
    assert.equal(await q.page.locator("#hist-rb").count(), 0, "hidden for this job");
    q.assertClean("replica page");
    await q.close();

    // Going back to the marker that undoes it, and a failure on the way: red, with the agent's reason.
    await r.stage("/admin/history", { fail_rollback: { phase: "copying", error: "the copy to db1 broke off: connection reset" } });
    await undo.locator('[data-act="back"]').click();
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "ready", null, { timeout: 15000 });
    assert.match(await text(page, "#hist-back"), /It stops exactly after the marker's transaction\./);
    await page.click("#hist-rb-open");
    await page.fill("#hist-rb-name", "db1");
    await page.click("#hist-rb-go");
    await page.waitForFunction(() => document.getElementById("hist-rb")?.dataset.phase === "failed", null, { timeout: 20000 });
    assert.match(await text(page, "#hist-rb"), /Putting production back did not go through\s+the copy to db1 broke off: connection reset/);
    await page.waitForFunction(() => document.getElementById("history-say").textContent.endsWith("Putting production back did not go through. the copy to db1 broke off: connection reset"));
    await assertAccessible(page, "history, putting production back failed, narrow and dark");
    assert.ok(await page.isVisible("#hist-restore"), "the second MariaDB is still there");
    p.assertClean("rollback");
    await p.close();
  });

  test("a problem and the pill, a copy taken now, stopping, choosing the directory, and removing what is kept", async () => {
    await r.stage("/admin/history", { kept_days: 2, every: 1, copy_s: 4, problem: { code: "pinned", text: "the budget is used up" } });
    const p = await historyPage("db1");
    const { page } = p;
    await page.waitForFunction(() => /is used up, and the oldest copy is held by a pinned marker\. Lift the pin or raise the budget\.$/.test(document.getElementById("hist-problem")?.textContent));
    assert.match(await text(page, "#hist-problem"), /^The disk allowed for the history \([\d.,]+ GiB\) is used up/);
    assert.equal(await page.getAttribute("#hist-head .dot", "class"), "dot crit");
    await page.evaluate(() => { location.hash = "#/pair/db1/db2"; });
    await page.waitForFunction(() => !document.getElementById("pill-history")?.hidden);
    assert.equal(await text(page, "#pill-history"), "History: needs a look");
    assert.equal(await page.getAttribute("#pill-history", "data-s"), "bad");
    await r.stage("/admin/history", { problem: null });
    await page.evaluate(() => { location.hash = "#/history"; });

    await r.stage("/admin/history", { fail_copy: "no space left on device" });
    await page.locator("#hist-copy-now").click();
    await page.waitForFunction(() => /^A full copy is being taken: .+ of about .+ written\.$/.test(document.getElementById("hist-run")?.textContent));
    assert.ok(await page.isDisabled("#hist-copy-now"));
    await page.waitForFunction(() => document.getElementById("hist-problem")?.textContent === "The full copy did not finish: no space left on device",
      null, { timeout: 15000 });

    await page.click("#hist-stop");
    assert.match(await text(page, ".hist-ask"), /^Nothing more will be kept; what is kept stays in the directory\./);
    await page.click("#hist-stop-yes");
    await page.waitForFunction(() => /Kept from before in \/var\/lib\/quorvantis\/history: \d+ full copies, /.test(document.getElementById("hist-text").textContent));
    assert.equal((await r.admin("GET", "/admin/history")).body.enabled, false);

    // The directory form shows the agent's refusals in the page's words.
    await page.waitForFunction(() => document.getElementById("hist-dir-change") !== null);
    await page.click("#hist-dir-change");
    for (const [dir, said] of [["/nowhere", "/nowhere does not exist on that server: make the directory first."],
      ["/var/lib/mysql/h", "/var/lib/mysql/h is inside MariaDB's data directory (/var/lib/mysql): MariaDB would take it for a database."],
      ["backup", "Give the whole path, starting with /."]]) {
      await page.fill("#hist-dir-input", dir);
      await page.click('#hist-dir-form button[type="submit"]');
      await page.waitForFunction((t) => document.getElementById("hist-dir-err")?.textContent === t, said);
    }
    await page.fill("#hist-dir-input", "/mnt/backup/quorvantis-history");
    await page.click('#hist-dir-form button[type="submit"]');
    await page.waitForFunction(() => document.getElementById("hist-dir").textContent.startsWith("The history would be kept in /mnt/backup/quorvantis-history."));
    assert.match(await text(page, "#hist-tiles"), /on a disk of its own, apart from MariaDB's data/);
    assert.doesNotMatch(await text(page, "#hist-dir"), /That is the disk that holds MariaDB's data/);
    await page.click("#hist-dir-change");
    await page.click("#hist-dir-default");
    await page.waitForFunction(() => /\(the default place\)\./.test(document.getElementById("hist-dir").textContent));

    await page.click("#hist-clear");
    assert.match(await text(page, ".hist-ask"), /will be deleted; there is no going back to what they held\. The markers stay\./);
    await page.click("#hist-clear-yes");
    await page.waitForFunction(() => !/Kept from before/.test(document.getElementById("hist-text").textContent));
    // Removed copies: the sizing is asked again and counts the data instead of the last copy.
    await page.waitForFunction(() => /^Data and indexes/.test(document.querySelector("#hist-tiles .hist-tile").textContent));
    assert.ok(await page.isVisible("#hist-markers"), "the markers stay");
    await shot(page, "history-stopped-cleared");
    p.assertClean("stop and clear");
    await p.close();
  });

  test("fallbacks: a replica that does not answer leaves the master's own numbers, an agent without the history only the sizing", async () => {
    await r.admin("POST", "/admin/faults", { scope: "api", path: "/history", status: 502, body: JSON.stringify({ error: "replica down" }) });
    // The faults go whatever happens here, so that the next test starts clean.
    try {
      const p = await historyPage("db1");
      const { page } = p;
      await page.waitForFunction(() => /The history is not being kept/.test(document.getElementById("hist-text").textContent));
      assert.ok(await page.evaluate(() => hist.statusSrv === undefined && hist.sizingSrv === undefined), "both read from db1");
      assert.ok(await page.isHidden("#hist-sz-replica"), "measured here, not on the replica");
      await shot(page, "history-fallback");
      await m.admin("POST", "/admin/faults", { scope: "api", path: "/history", status: 404, body: JSON.stringify({ error: "not found" }) });
      // A read the page starts by itself meanwhile (1.5 s after it loads, or
      // on a snapshot) takes the place of this one: wait for what the newest
      // read shows.
      await page.evaluate(() => Promise.all([histLoadStatus(), histLoadSizing()]));
      await page.waitForFunction(() => document.getElementById("hist-text").hidden, null, { timeout: 10000 })
        .catch(() => assert.fail("no status: only the sizing"));
      await page.waitForFunction(() => document.getElementById("hist-sz-msg").textContent === "Could not measure this server: not found", null, { timeout: 10000 })
        .catch(async () => assert.equal(await text(page, "#hist-sz-msg"), "Could not measure this server: not found"));
      p.assertClean("fallbacks");
      await p.close();
    } finally {
      await Promise.all([m, r].map((a) => a.admin("DELETE", "/admin/faults")));
    }
  });

  test("on the replica's own page: going back on this server, putting production back with the roles left switched, and the page following the new roles", async () => {
    await r.stage("/admin/history", { clear: true, kept_days: 2, every: 1, restore_step_s: 1, rollback_step_s: 1 });
    const p = await historyPage("db2");
    const { page } = p;
    await page.locator("#hist-build").click();
    await page.waitForFunction(() => document.getElementById("hist-restore")?.dataset.phase === "ready", null, { timeout: 15000 });
    assert.match(await text(page, "#hist-restore"), / is ready on this server\.$/);
    assert.match(await text(page, "#hist-text"), /You can go back to .*\s+Kept in \/var\/lib\/quorvantis\/history\./);
    await page.click("#hist-rb-open");
    assert.match(await text(page, "#hist-rb-form"), /Do not switch the roles back: db2 stays the master afterwards/);
    await page.fill("#hist-rb-name", "db1");
    await page.check("#hist-rb-stay");
    // The job's end is held back from the page until the page follows the
    // new roles and asks db1 for the history: the job's result must still
    // be read from db2, where it ran.
    let running = null, hold = true;
    await page.route((u) => u.pathname === "/s/db2/api/v1/replication/switch", async (route) => {
      if (!hold) return route.fallback();
      const response = await route.fetch();
      const body = await response.json();
      const job = body && body.job && body.job.kind === "rollback" ? body.job : null;
      const recorded = { status: response.status(), headers: response.headers(), body: JSON.stringify(body) };
      if (job && job.phase === "running") running = recorded;
      await route.fulfill(job && job.phase !== "running" && running ? running : recorded);
    });
    await page.click("#hist-rb-go");
    await page.waitForFunction(() => hist.askedSrv === "db1" && histRollbackRunning(), null, { timeout: 20000 });
    hold = false;
    await page.waitForFunction(() => document.getElementById("hist-rb")?.dataset.phase === "done", null, { timeout: 20000 }).catch(async () => { throw new Error(await page.evaluate(() => JSON.stringify([hist.job, hist.errs, hist.statusSrv, snap.role]))); });
    // db2 stays the master; under the console a master's page asks its replica, now db1, for the history.
    await page.waitForFunction(() => snap && snap.role === "master", null, { timeout: 10000 });
    await page.waitForFunction(() => hist.statusSrv === "db1" && /Kept|not being kept/.test(document.getElementById("hist-text").textContent), null, { timeout: 10000 });
    assert.match(await text(page, "#hist-sz-replica"), /^Measured on db1, the replica:/);
    p.assertClean("stay");
    await p.close();
  });
});
