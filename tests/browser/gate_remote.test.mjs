// The login gate seen from another machine: the console listens on an
// address of a veth pair and Chromium runs in a network namespace on the
// other end, so the console sees a peer that is not on loopback. The forgot
// disclosure then shows no command, only where to find it. Needs root for the
// namespace (CI runs as root).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync, chmodSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { startConsole, openPage, PASSWORD } from "./fixture.mjs";


const NS = "qvgate" + process.pid;
const HOST_IF = "qvg" + (process.pid % 100000) + "h", NS_IF = "qvg" + (process.pid % 100000) + "n";
const HOST_IP = "10.231.0.1", NS_IP = "10.231.0.2";

function ip(...args) { execFileSync("ip", args, { stdio: ["ignore", "ignore", "pipe"] }); }

test("from another machine the forgot disclosure names no command", { skip: process.getuid() !== 0 && "needs root for a network namespace" }, async () => {
  const dir = mkdtempSync(join(tmpdir(), "qvgate"));
  let c = null, browser = null;
  try {
    ip("netns", "add", NS);
    ip("link", "add", HOST_IF, "type", "veth", "peer", "name", NS_IF, "netns", NS);
    ip("addr", "add", HOST_IP + "/24", "dev", HOST_IF);
    ip("link", "set", HOST_IF, "up");
    ip("netns", "exec", NS, "ip", "addr", "add", NS_IP + "/24", "dev", NS_IF);
    ip("netns", "exec", NS, "ip", "link", "set", NS_IF, "up");
    ip("netns", "exec", NS, "ip", "link", "set", "lo", "up");

    // The password can only be set from the console's own computer: once on
    // loopback, then the same state behind the veth address.
    const first = await startConsole();
    await first.login();
    await first.stop({ keepState: true });
    c = await startConsole(["--listen", HOST_IP + ":0"], { dir: first.dir });
    assert.match(c.url, /^https:\/\/10\.231\.0\.1:\d+$/, "a console off loopback serves HTTPS");

    // Chromium inside the namespace: its requests come from 10.231.0.2.
    const wrapper = join(dir, "chromium-in-ns");
    writeFileSync(wrapper, `#!/bin/sh\nexec ip netns exec ${NS} /usr/bin/chromium "$@"\n`);
    chmodSync(wrapper, 0o755);
    browser = await chromium.launch({
      executablePath: wrapper,
      args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--ignore-certificate-errors"],
    });
    const p = await openPage(browser, c.url);
    const { page } = p;
    await page.goto(c.url + "/");
    await page.locator("#gate").waitFor({ state: "visible" });
    const state = await page.evaluate(() => fetch("/console/api/state").then((r) => r.json()));
    assert.equal(state.reset_command, "", "the console gives no command to a remote peer");
    assert.equal(await page.textContent("#gate-title"), "Log in");
    await page.click("#gate-forgot summary");
    assert.equal(await page.textContent("#forgot-text"),
      "It cannot be read back: only a hash of it is kept. Set a new one on the computer that runs the console: " +
      "open the console there (http://localhost:8480) and this place shows the command.");
    assert.ok(!(await page.isVisible("#forgot-cmd")));
    assert.ok(!(await page.isVisible("#forgot-cmd-wrap")));
    // Logging in from there works as usual.
    await page.fill("#gate-pw", PASSWORD);
    await page.click("#gate-go");
    await page.locator("#home").waitFor({ state: "visible" });
    p.assertClean("remote gate");
    await p.close();
  } finally {
    await browser?.close();
    await c?.stop();
    try { ip("link", "del", HOST_IF); } catch { /* gone with the namespace */ }
    try { ip("netns", "del", NS); } catch { /* not made */ }
    rmSync(dir, { recursive: true, force: true });
  }
});
