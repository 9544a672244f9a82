// A server's pair dashboard under the console, in Chromium against a real
// console and stand-in agents staged through their admin endpoints: the
// verdict for every state of a link, the charts of the hour and their gaps,
// the errant writes notice and its two-click copy, seeding through its
// phases, the network path with and without NAT, clock warnings, pairing two
// agents by token from the pages, the agent's updates, and an agent that
// fails in three ways and comes back.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, openPage, loginThroughGate, pairForReplication } from "./fixture.mjs";
import { assertAccessible } from "./a11y.mjs";

describe("pair dashboard", () => {
  let c, m, r, s, browser, loginState;

  before(async () => {
    c = await startConsole();
    // db1 is public, db2 its replica behind NAT, db3 paired with nobody yet.
    [m, r, s] = await Promise.all([
      startAgent("db1", "127.0.0.2"),
      startAgent("db2", "127.0.0.3", ["--role", "replica", "--no-wg-endpoint"]),
      startAgent("db3", "127.0.0.4", ["--role", "standalone"]),
    ]);
    await c.login();
    await Promise.all([c.add(m), c.add(r), c.add(s)]);
    await pairForReplication(m, r);
    browser = await launch();
    const p = await openPage(browser, c.url);
    await p.page.goto(c.url + "/");
    await loginThroughGate(p.page);
    loginState = await p.context.storageState();
    await p.close();
  });
  after(async () => {
    await browser?.close();
    await Promise.all([m, r, s, c].filter(Boolean).map((x) => x.stop()));
  });

  async function dashboard(path, options = {}) {
    const p = await openPage(browser, c.url, options);
    await p.context.addCookies(loginState.cookies);
    await p.page.goto(c.url + path);
    await p.page.waitForFunction(() => snap !== null);
    return p;
  }
  const text = (page, sel) => page.evaluate((q) => document.querySelector(q)?.textContent ?? null, sel);
  // Waits until the element's text passes the test (a regular expression).
  async function waitText(page, sel, re, timeout = 10000) {
    await page.waitForFunction(([q, src, flags]) => {
      const e = document.querySelector(q);
      return !!e && new RegExp(src, flags).test(e.textContent);
    }, [sel, re.source, re.flags], { timeout }).catch(async (e) => {
      throw new Error(`${sel}: ${JSON.stringify(await text(page, sel))} never matched ${re}: ${e.message}`);
    });
  }

  test("the verdict for every state of the link, with its colour, meaning and wire", async () => {
    const p = await dashboard("/s/db2/#/pair/db1/db2");
    const { page } = p;
    const cases = [
      [{ reconnecting: true }, "warn", /^Reconnecting to db1\. This node replicates from db1\.$/],
      [{ last_error: "Error 1062: Duplicate entry '<b>7</b>' for key 'PRIMARY'" }, "crit", /^Replication stopped with an error\. /],
      [{ io_running: false, sql_running: false }, "crit", /^Both replication threads are not running\. /],
      [{ io_running: false }, "crit", /^The IO thread is not running\. /],
      [{ sql_running: false }, "crit", /^The SQL thread is not running\. /],
      [{ behind: null, peer_online: false }, "unknown", /^Cannot reach db1: position unknown\. /],
      [{ behind: 0, errant_count: 1, errant: "0-3-9" }, "warn", /^In sync, but the replica has writes of its own\. /],
      [{ behind: 0 }, "good", /^In sync\. This node replicates from db1\.$/],
      [{ behind: 1234, lag_seconds: 40 }, "warn", /^Catching up: 1,234 transactions to apply\. /],
    ];
    for (const [links, dot, verdict] of cases) {
      await r.stage("/admin/dashboard", { links });
      await waitText(page, "#verdict", verdict);
      assert.equal(await page.getAttribute("#verdict-dot", "class"), "dot " + dot, JSON.stringify(links));
    }
    // The last case: the gap, its number and what it means.
    assert.equal(await text(page, "#behind-num"), "1,234");
    assert.equal(await text(page, "#behind-unit"), "transactions behind");
    assert.match(await text(page, "#meaning"), /^If db1 failed now, the last 1,234 transactions would be missing on db2/);
    assert.equal(await text(page, "#lag-line"), "Seconds behind: 40");
    const seg = await page.evaluate(() => [document.getElementById("wire-a").getAttribute("d"), document.getElementById("wire").getAttribute("width")]);
    const w = Number(seg[1]), gap = Math.min(0.6 * w, 24 + 70 * Math.log10(1235));
    assert.equal(seg[0], `M24.0 74H${(w / 2 - gap / 2).toFixed(1)}`);
    // The other end silent: a dashed neutral wire without a gap, "?" behind.
    await r.stage("/admin/dashboard", { links: { behind: null, peer_online: false } });
    await waitText(page, "#behind-num", /^\?$/);
    assert.equal(await text(page, "#rtt-line"), "Tunnel: no answer");
    assert.equal(await page.getAttribute("#wire-a", "stroke-dasharray"), "2 9");
    assert.equal(await page.getAttribute("#wire-a", "stroke"), "var(--unknown)");
    assert.match(await text(page, "#meaning"), /^db1 does not answer, so how much db2 is missing cannot be measured/);
    // No link at all: paired, not replicating yet.
    await r.stage("/admin/dashboard", { snapshot: { links: [] } });
    await waitText(page, "#verdict", /^Paired, not replicating yet$/);
    assert.ok(await page.isVisible("#hero-empty"));
    assert.ok(await page.isHidden("#hero-pair"));
    // The error text of the agent is shown as text on the Roles tab.
    await r.stage("/admin/dashboard", { links: { last_error: "Error 1062: Duplicate entry '<b>7</b>'" } });
    await page.click('#ztabs a[data-tab="switch"]');
    await waitText(page, "#repl-error", /Duplicate entry '<b>7<\/b>'/);
    assert.equal(await page.locator("#repl-error b").count(), 0);
    await r.admin("DELETE", "/admin/dashboard");
    p.assertClean("verdicts");
    await p.close();
  });

  test("charts from an hour of samples, then since polls; a gap and unknown samples break the line; the table", async () => {
    // Twenty to ten minutes ago nothing was measured; five minutes ago a
    // stretch of unknown values.
    await r.stage("/admin/dashboard", { samples: { skip: [[1200, 600]], null: [[300, 280]] } });
    const p = await dashboard("/s/db2/#/pair/db1/db2");
    const { page } = p;
    await page.waitForFunction(() => document.querySelector("#chart-behind path.series"));
    const first = await page.evaluate(() => ({ n: samples.length, span: Date.now() - samples[0].t, newest: qvNewestT }));
    assert.ok(first.span > 3500000 && first.n > 1400, JSON.stringify(first));
    // The next polls add what is newer (and drop what has grown older than an hour).
    await page.waitForFunction((t) => samples[samples.length - 1].t > t, first.newest, { timeout: 8000 });
    const chart = await page.evaluate(() => {
      const d = document.querySelector("#chart-behind path.series").getAttribute("d");
      const tps = [...document.querySelectorAll("#chart-tps path.series")].map((x) => x.getAttribute("stroke"));
      return {
        moves: (d.match(/M/g) || []).length, label: document.querySelector("#chart-behind svg").getAttribute("aria-label"),
        nulls: samples.filter((s) => s.behind === null).length, tps, ends: [...document.querySelectorAll("#chart-tps .endlab")].map((x) => x.textContent),
        xlabs: [...document.querySelectorAll("#chart-behind .xlab")].map((x) => x.textContent),
        said: document.getElementById(document.querySelector("#chart-behind svg").getAttribute("aria-describedby")).textContent,
        values: samples.map((s) => s.behind),
      };
    });
    assert.equal(chart.moves, 3, "the line starts, resumes after the gap and after the unknown stretch");
    assert.ok(chart.nulls >= 9, String(chart.nulls));
    assert.equal(chart.label, "Behind, last 60 minutes");
    // In words, what the eye reads from the chart: the last value and the highest with its time.
    assert.match(chart.said, /^Behind: now [\d,]+, highest ([\d,]+) at \d\d:\d\d\.$/);
    const [now, peak] = [/now ([\d,]+)/, /highest ([\d,]+)/].map((re) => Number(chart.said.match(re)[1].replace(/,/g, "")));
    assert.ok(peak >= now && chart.values.includes(peak), chart.said);
    assert.deepEqual(chart.tps, ["var(--s1)", "var(--s2)"]);
    assert.deepEqual(chart.ends.sort(), ["Applied", "Written"]);
    assert.equal(chart.xlabs.length, 5);
    assert.equal(chart.xlabs[4], "now");
    // The pointer shows the nearest sample.
    await page.locator("#chart-tps svg").scrollIntoViewIfNeeded();
    const box = await page.locator("#chart-tps svg").boundingBox();
    await page.mouse.move(box.x + box.width - 80, box.y + 60);
    await waitText(page, "#chart-tps .pair-tip", /^\d\d:\d\d:\d\dWritten: \S+ per secondApplied: \S+ per second$/);
    await page.mouse.move(box.x + 2, box.y + box.height - 2);
    assert.ok(await page.locator("#chart-tps .pair-tip").isHidden());
    // The table is built when opened: the newest 30 samples, newest first.
    assert.equal(await page.locator("#samples-table tr").count(), 0);
    await page.click("#samples-box summary");
    await page.waitForFunction(() => document.querySelectorAll("#samples-table tbody tr").length === 30);
    const table = await page.evaluate(() => ({
      first: document.querySelector("#samples-table tbody td").textContent,
      times: samples.slice(-3).map((x) => clockS(x.t)).reverse(),
    }));
    assert.ok(table.times.includes(table.first), JSON.stringify(table));
    await r.admin("DELETE", "/admin/dashboard");
    p.assertClean("charts");
    await p.close();
  });

  test("errant writes with the guard's statements as text; copy again needs two clicks and starts a seed that runs through every phase", async () => {
    await r.stage("/admin/seed", { phase_ms: 2000 });
    await r.stage("/admin/dashboard", {
      links: { errant_count: 2, errant: "0-3-17,0-3-18" },
      snapshot: { guard: {
        errant_count: 2, harmless: false,
        events: [{ gtid: "0-3-17", statements: ["UPDATE shop.stock SET n=0", "<img src=x>"] }, { gtid: "0-3-18", statements: ["DELETE FROM t"] }],
        actions: [{ at: new Date(Date.now() - 120000).toISOString(), text: "Kept 2 transactions: they change real data" }],
      } },
    });
    const p = await dashboard("/s/db2/#/pair/db1/db2");
    const { page } = p;
    await waitText(page, "#errant .errant-title", /^db2 wrote 2 transactions of its own \(0-3-17,0-3-18\)$/);
    assert.equal(await page.getAttribute("#errant", "class"), "pair-errant crit");
    assert.match(await text(page, "#errant .errant-text"), /They were not removed because they change real data\.$/);
    assert.equal(await text(page, "#errant .errant-log"), "0-3-17  UPDATE shop.stock SET n=0; <img src=x>\n0-3-18  DELETE FROM t");
    assert.equal(await page.locator("#errant img").count(), 0);
    const btn = page.locator("#errant .pair-act-row button");
    assert.equal(await btn.textContent(), "Copy again from db1");
    await btn.click();
    assert.equal(await btn.textContent(), "Yes, replace this replica's data");
    // The armed button survives the redraws of polling.
    const newest = await page.evaluate(() => qvNewestT);
    await page.waitForFunction((t) => qvNewestT > t + 2000, newest);
    assert.equal(await btn.textContent(), "Yes, replace this replica's data");
    await btn.click();
    await waitText(page, "#errant .pair-act-result", /^The copy has started\. This page shows the pair again when it is done\.$/);
    // The Roles tab follows the job through every phase.
    await page.click('#ztabs a[data-tab="switch"]');
    await waitText(page, "#guard-box", /Kept 2 transactions: they change real data/);
    const seen = new Set();
    let progress = "";
    for (let i = 0; i < 80 && !seen.has("replicating"); i++) {
      const now = await page.evaluate(() => {
        const li = document.querySelector("#seed-phases li.now");
        const pr = document.getElementById("seed-progress");
        return { phase: li && li.getAttribute("data-phase"), progress: pr && !pr.hidden ? pr.textContent : "" };
      });
      if (now.phase) seen.add(now.phase);
      if (now.progress) progress = now.progress;
      await page.waitForTimeout(250);
    }
    assert.deepEqual([...seen], ["preparing", "streaming", "applying", "swapping", "configuring", "replicating"]);
    assert.match(progress, /^\S+ \S+ of about 1\.5 GiB, \S+ \S+ over the network$/);
    assert.equal(await page.locator("#seed-phases li.done").count(), 6);
    assert.match(await text(page, "#seed-log"), /^preparing: asking db1 for a consistent snapshot\n/);
    assert.ok(await page.isVisible("#seed-form"));

    // A start the agent refuses: the reason in a toast, the form as it was.
    await r.stage("/admin/seed", { refuse: "not enough free space for a copy of <db1>" });
    await page.check("#seed-replace");
    await page.click("#seed-go");
    await waitText(page, "#toast", /^Seeding did not start: not enough free space for a copy of <db1>$/);
    assert.equal(await page.isChecked("#seed-replace"), true);
    assert.equal(await page.isEnabled("#seed-go"), true);

    // A seed that fails while applying the redo log, started from the form.
    await r.stage("/admin/seed", { phase_ms: 700, fail_at: "applying", error: "mariabackup: redo log <corrupt>" });
    assert.equal(await text(page, "#seed-go"), "Seed again");
    await page.click("#seed-go");
    await waitText(page, "#toast", /^Seeding from db1 started$/);
    await page.waitForFunction(() => document.querySelector('#seed-phases li.failed[data-phase="applying"]'), null, { timeout: 15000 });
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("#seed-phases li")].map((li) => li.className)),
      ["done", "done", "failed", "", "", ""]);
    // The pills' states in words too.
    assert.deepEqual(await page.$$eval("#seed-phases li .vh", (l) => l.map((x) => x.textContent)), [", done", ", done", ", failed", ", to come", ", to come", ", to come"]);
    assert.match(await text(page, "#seed-log"), /\nmariabackup: redo log <corrupt>$/);
    assert.equal(await page.isChecked("#seed-replace"), false);
    await r.admin("DELETE", "/admin/dashboard");
    p.assertClean("errant and seeding");
    await p.close();
  });

  test("network path: a replica behind NAT, then public; clock and time-zone warnings; pairing two agents by token", async () => {
    const p = await dashboard("/s/db2/#/network");
    const { page } = p;
    await page.waitForFunction(() => document.querySelectorAll("#hops-wire .net-hop").length === 4);
    const hops = () => page.evaluate(() => [...document.querySelectorAll("#hops-wire > div")].map((x) => x.innerText.replace(/\s+/g, " ").trim()));
    const nat = await hops();
    assert.match(nat[0], /^db1 eth0 127\.0\.0\.2:\d+ accepts incoming connections$/);
    assert.match(nat[1], /^UDP \d+$/);
    assert.equal(nat[2], "Internet WireGuard packets, encrypted");
    assert.match(nat[4], /^Router with NAT 127\.0\.0\.3:\d+ how db1 sees it$/);
    assert.equal(nat[6], "db2 eth0 127.0.0.3 private address, behind NAT");
    assert.equal(nat[1].slice(4), nat[0].split(":")[1].split(" ")[0], "the UDP port is the public side's");
    assert.match(await text(page, "#wire-stats"), /^db2 is behind NAT, so it opens the tunnel to db1 and keeps it open with a packet every 25 s\. No port forwarding is needed on db2's router\. Last handshake \d+ s ago; \S+ \S+ received and \S+ \S+ sent by this node\.$/);
    assert.match(await text(page, "#hops-tunnel"), /^db1qv0  10\.\d+\.\d+\.\d+encrypted tunnel: control plane, heartbeat, MariaDB 3306db2qv0  10\./);
    assert.equal(await text(page, "#hosts .net-host:last-child h3"), "db2, this node");
    assert.equal(await text(page, "#hosts .net-host:last-child summary"), "1 other interface not used by Quorvantis");
    assert.ok(await page.isHidden("#time-note"));

    // Public on both sides, announced under a name; other time zones and a
    // clock six seconds ahead.
    await r.stage("/admin/dashboard", {
      snapshot: { node: { network: { behind_nat: false, listen_port: 51820, public_endpoint: "db2.example.net:51820" },
        host: { utc_offset_s: 19800, timezone: "Asia/Kolkata", ntp_synced: false } } },
      peers: { db1: { clock_offset_ms: 6000, status: { host: { utc_offset_s: 3600, timezone: "Europe/Warsaw" } } } },
    });
    await page.waitForFunction(() => document.querySelectorAll("#hops-wire .net-hop").length === 3);
    const pub = await hops();
    assert.match(pub[4], /^db2 eth0 127\.0\.0\.3:51820 announced as db2\.example\.net:51820 accepts incoming connections$/);
    assert.match(await text(page, "#wire-stats"), /^Last handshake/);
    const note = await text(page, "#time-note");
    assert.match(note, /^db1 and db2 use different time zones: Europe\/Warsaw \(UTC\+01:00\) and Asia\/Kolkata \(UTC\+05:30\)\. Their logs show the same moment 4\.5 h apart: right now it is \d\d:\d\d on db1 and \d\d:\d\d on db2\. .*TZ=Europe\/Warsaw journalctl\)\. The clock of db1 is 6\.0 s ahead of this node\. Check NTP on both \(timedatectl\)\.$/);
    assert.match(await text(page, "#hosts .net-host:first-child .time"), /clock 6\.0 s ahead of this node/);
    assert.equal(await page.getAttribute("#hosts .net-host:first-child .time span:last-of-type", "class"), "bad");
    assert.match(await text(page, "#hosts .net-host:last-child .time"), /Asia\/Kolkata \(UTC\+05:30\), clock not synced \(no NTP\)/);
    // A clock 1.5 s ahead shows on the card but raises no note.
    await r.stage("/admin/dashboard", { peers: { db1: { clock_offset_ms: 1500 } } });
    await waitText(page, "#hosts .net-host:first-child .time", /clock 1\.5 s ahead of this node/);
    assert.ok(await page.isHidden("#time-note"));
    assert.match(await text(page, "#peers"), /db1 Online, 0\.4 ms10\.\d+\.\d+\.\d+ over wireguard, master, MariaDB 10\.11\.6/);
    await r.admin("DELETE", "/admin/dashboard");
    p.assertClean("network");
    await p.close();

    // db3 makes a token on its page; db1's page redeems it.
    const p3 = await dashboard("/s/db3/#/network");
    await p3.page.waitForFunction(() => document.querySelector("#peers li.muted"));
    assert.equal(await text(p3.page, "#peers"), "No paired nodes yet.");
    assert.ok(await p3.page.isHidden("#net"));
    await p3.page.click("#token-btn");
    await waitText(p3.page, "#token-exp", /^Works once, expires in 10 min$/);
    const token = await text(p3.page, "#token-text");
    const p1 = await dashboard("/s/db1/#/network");
    await p1.page.fill("#pair-token", "  " + token + "\n");
    await p1.page.click("#pair-form button[type=submit]");
    await waitText(p1.page, "#pair-result", /^Paired with db3\. The tunnel comes up within a few seconds\.$/);
    assert.equal(await p1.page.inputValue("#pair-token"), "");
    const peersOf = async (a) => (await a.admin("GET", "/admin/info")).body.peers.map((x) => x.name);
    assert.ok((await peersOf(m)).includes("db3"));
    assert.ok((await peersOf(s)).includes("db1"));
    await waitText(p3.page, "#peers", /db1 Online/);
    await waitText(p1.page, "#peers", /db3 Online/);
    // The same token a second time is refused, with the agent's reason.
    await p1.page.fill("#pair-token", token);
    await p1.page.click("#pair-form button[type=submit]");
    await waitText(p1.page, "#pair-result", /^Pairing failed: /);
    assert.equal(await p1.page.getAttribute("#pair-result", "class"), "bad");
    p1.assertClean("pairing db1");
    p3.assertClean("pairing db3");
    await p1.close();
    await p3.close();
  });

  test("settings: about list, look for a new version, install until it proves itself, and one that is put back", async () => {
    await m.stage("/admin/update", { available: true, latest: "1.5.0", changes: { en: ["Seeding <b>twice</b> as fast"] },
      notes: "https://quorvantis.com/notes/1.5.0", restart_ms: 1500, prove_ms: 3000 });
    const p = await dashboard("/s/db1/#/settings");
    const { page } = p;
    await waitText(page, "#about-box", /^AboutProductQuorvantisVersion1\.4\.0-simServerdb1PublisherVellamorWebsitequorvantis\.com$/);
    await waitText(page, "#update-box .upd-lead", /^Not looked for a newer version yet\.$/);
    assert.ok(await page.isHidden("#dot-settings"));
    await page.click("#upd-check");
    await waitText(page, "#update-box .upd-lead", /^Version 1\.5\.0 is available\.$/);
    assert.ok(await page.isVisible("#dot-settings"));
    assert.equal(await text(page, ".upd-changes"), "Seeding <b>twice</b> as fast");
    assert.equal(await page.getAttribute("#update-box a", "href"), "https://quorvantis.com/notes/1.5.0");
    await page.click("#upd-install");
    await waitText(page, "#update-box .upd-lead", /^Step 1 of 2: installing version 1\.5\.0; the agent restarts\./);
    assert.ok(await page.isHidden("#dot-settings"));
    assert.ok(await page.isVisible("#upd-progress"));
    assert.equal(await page.locator("#upd-check").count(), 0);
    await waitText(page, "#update-box .upd-lead", /^Step 2 of 2: version 1\.5\.0 is running\./, 15000);
    await waitText(page, "#update-box .upd-last", /^Last update: 1\.4\.0-sim to 1\.5\.0, fine\.$/, 20000);
    assert.equal(await text(page, "#update-box .upd-lead"), "This is the latest version.");
    assert.ok(await page.isHidden("#upd-progress") || (await page.locator("#upd-progress").count()) === 0);
    assert.match(await text(page, "#about-box"), /Version1\.5\.0/);
    assert.equal(await text(page, "#foot-ver"), "db1 · agent 1.5.0");

    // The next version does not prove itself and the agent puts 1.5.0 back.
    await m.stage("/admin/update", { available: true, latest: "1.6.0", outcome: "put_back", restart_ms: 1500, prove_ms: 3000 });
    await page.click("#upd-check");
    await waitText(page, "#update-box .upd-lead", /^Version 1\.6\.0 is available\.$/);
    await page.click("#upd-install");
    await waitText(page, "#update-box .upd-last.bad", /^Last update: 1\.5\.0 to 1\.6\.0 failed and the previous version was put back\. The new version stopped twice within its first minute\.$/, 30000);
    assert.match(await text(page, "#about-box"), /Version1\.5\.0/);
    // Refused by the agent: its reason shows as an alert.
    await m.stage("/admin/update", { available: true, latest: "1.6.1", blocked: "" });
    await page.click("#upd-check");
    await waitText(page, "#update-box .upd-lead", /^Version 1\.6\.1 is available\.$/);
    await m.stage("/admin/update", { enabled: false });
    await page.click("#upd-install");
    await waitText(page, '#update-box [role="alert"]', /^updates are turned off on this server$/);
    p.assertClean("settings");
    await p.close();

    // An agent that offers no updates: the about list alone, no box, no dot.
    assert.equal((await s.admin("POST", "/admin/faults", { scope: "api", path: "/update", status: 404, body: '{"error": "not found"}', content_type: "application/json" })).status, 200);
    const p3 = await dashboard("/s/db3/#/settings");
    await waitText(p3.page, "#about-box", /Serverdb3/);
    await p3.page.waitForFunction(() => upd.read);
    await p3.page.waitForTimeout(1000);
    assert.ok(await p3.page.isHidden("#update-box"));
    assert.ok(await p3.page.isHidden("#dot-settings"));
    await s.admin("DELETE", "/admin/faults");
    p3.assertClean("no updates");
    await p3.close();
  });

  test("an agent that answers 500, garbage or nothing: the verdict says so, the other views keep polling, a good answer redraws", async () => {
    const p = await dashboard("/s/db2/#/pair/db1/db2");
    const { page } = p;
    await waitText(page, "#verdict", /^In sync\./);
    let overviews = 0;
    page.on("request", (q) => { if (new URL(q.url()).pathname === "/s/db2/api/v1/overview") overviews++; });
    const faults = [
      [{ status: 500, body: '{"error": "disk <full>"}', content_type: "application/json" }, /^Cannot reach the Quorvantis agent: disk <full>$/],
      [{ status: 200, body: "{not json", content_type: "application/json" }, /^Cannot reach the Quorvantis agent: empty answer$/],
      [{ drop: true }, /^Cannot reach the Quorvantis agent: \S/],
    ];
    for (const [fault, verdict] of faults) {
      await r.admin("DELETE", "/admin/faults");
      assert.equal((await r.admin("POST", "/admin/faults", { scope: "api", path: "/dashboard", ...fault })).status, 200);
      await waitText(page, "#verdict", verdict);
      assert.equal(await page.getAttribute("#verdict-dot", "class"), "dot crit");
      assert.match(await text(page, "#meaning"), /^db2 has every transaction db1 has written/, "the last drawing stays");
      await assertAccessible(page, "pair view, an agent that does not answer: " + JSON.stringify(fault));
    }
    const before = overviews;
    await page.waitForTimeout(5500);
    assert.ok(overviews > before, "the overview keeps polling");
    await r.stage("/admin/dashboard", { links: { behind: 7 } });
    await r.admin("DELETE", "/admin/faults");
    await waitText(page, "#verdict", /^Catching up: 7 transactions to apply\./);
    assert.equal(await page.getAttribute("#verdict-dot", "class"), "dot warn");
    await r.admin("DELETE", "/admin/dashboard");
    p.assertClean("failures");
    await p.close();
  });
});
