// The manual in a real browser: it renders without script or console errors
// in the light and the dark scheme, and every contents link finds its heading.
// Screenshots land in build/screenshots for a person to look at.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const binDir = process.env.QV_BIN_DIR || join(root, "build");

async function startConsole() {
  const state = mkdtempSync(join(tmpdir(), "qvbrowser"));
  const proc = spawn(join(binDir, "quorvantis-desktop"), ["serve", "--listen", "127.0.0.1:0", "--state", join(state, "st")], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const url = await new Promise((resolve, reject) => {
    const rl = createInterface({ input: proc.stdout });
    rl.once("line", resolve);
    proc.once("exit", (code) => reject(new Error("console exited with " + code)));
  });
  return { proc, state, url: url.trim().replace(/\/$/, "") };
}

test("manual renders cleanly in light and dark schemes", async () => {
  const c = await startConsole();
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  try {
    const shots = join(binDir, "screenshots");
    mkdirSync(shots, { recursive: true });
    for (const scheme of ["light", "dark"]) {
      const context = await browser.newContext({ colorScheme: scheme, viewport: { width: 1280, height: 860 } });
      const page = await context.newPage();
      const problems = [];
      // The browser asks for /favicon.ico on its own; that is not the page's doing.
      page.on("console", (m) => {
        if (m.type() === "error" && !(m.location().url || "").endsWith("/favicon.ico")) problems.push(m.text() + " " + (m.location().url || ""));
      });
      page.on("pageerror", (e) => problems.push(String(e)));
      // The first password logs this browser in (the console sees a loopback peer).
      await page.goto(c.url + "/");
      const setup = await page.evaluate(async () => {
        const r = await fetch("/console/api/setup", { method: "POST", headers: { "X-QV": "1" }, body: JSON.stringify({ password: "browser password" }) });
        if (r.ok) return r.status;
        const l = await fetch("/console/api/login", { method: "POST", headers: { "X-QV": "1" }, body: JSON.stringify({ password: "browser password" }) });
        return l.status;
      });
      assert.equal(setup, 200);
      // In the second scheme the setup is refused, a password being set (400): that answer and nothing else.
      const expected = scheme === "light" ? [] : [/status of 400 \(Bad Request\) http:\/\/[^/]+\/console\/api\/setup$/];
      const seen = problems.splice(0);
      assert.equal(seen.length, expected.length, seen.join("; "));
      seen.forEach((p, i) => assert.match(p, expected[i]));
      const resp = await page.goto(c.url + "/manual");
      assert.equal(resp.status(), 200);
      const missing = await page.evaluate(() =>
        [...document.querySelectorAll('a[href^="#"]')].map((a) => a.getAttribute("href").slice(1))
          .filter((id) => id && !document.getElementById(id)));
      assert.deepEqual(missing, [], "every contents link has its heading");
      const h2 = await page.locator("h2").count();
      assert.ok(h2 >= 10, "the manual has its chapters");
      await page.screenshot({ path: join(shots, `manual-${scheme}.png`) });
      assert.deepEqual(problems, []);
      await context.close();
    }
  } finally {
    await browser.close();
    c.proc.kill("SIGTERM");
    rmSync(c.state, { recursive: true, force: true });
  }
});
