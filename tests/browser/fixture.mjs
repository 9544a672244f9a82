// What every browser test stands on: a real console (`quorvantis-desktop serve`)
// and real stand-in agents as processes, paired through the console's own API
// with the agents' codes, and Chromium pages that fail the test on a request
// to another origin, a console error, a failed subresource or a policy
// violation.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

export const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const binDir = process.env.QV_BIN_DIR || join(root, "build");
export const shotDir = join(binDir, "screenshots");
export const PASSWORD = "browser password";

function firstLines(proc, count) {
  return new Promise((resolve, reject) => {
    const lines = [];
    const rl = createInterface({ input: proc.stdout });
    rl.on("line", (l) => {
      lines.push(l.trim());
      if (lines.length === count) { rl.removeAllListeners("line"); resolve(lines); }
    });
    proc.once("exit", (code) => reject(new Error(proc.spawnargs[0] + " exited with " + code)));
  });
}

// A console on its own state directory (dir: one that an earlier console left).
export async function startConsole(extra = [], { dir } = {}) {
  dir = dir || mkdtempSync(join(tmpdir(), "qvbrowser"));
  const proc = spawn(join(binDir, "quorvantis-desktop"),
    ["serve", "--listen", "127.0.0.1:0", "--state", join(dir, "st"), "--name", "lab-console", ...extra],
    { stdio: ["ignore", "pipe", "ignore"] });
  const [line] = await firstLines(proc, 1);
  const url = line.replace(/\/$/, "");
  const c = {
    proc, dir, url, cookie: "",
    // A session of the test itself, beside the browser's.
    async api(method, path, body) {
      const headers = { "X-QV": "1", "Content-Type": "application/json" };
      if (c.cookie) headers.Cookie = c.cookie;
      const r = await fetch(url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
      for (const sc of r.headers.getSetCookie()) if (sc.startsWith("qv_console=") && !sc.startsWith("qv_console=;")) c.cookie = sc.split(";")[0];
      const text = await r.text();
      let data = null;
      try { data = text ? JSON.parse(text) : null; } catch { data = text; }
      return { status: r.status, body: data };
    },
    async login(password = PASSWORD) {
      let r = await c.api("POST", "/console/api/setup", { password });
      if (r.status !== 200) r = await c.api("POST", "/console/api/login", { password });
      assert.equal(r.status, 200, JSON.stringify(r.body));
    },
    async add(sim, code) {
      const r = await c.api("POST", "/console/api/servers", { code: code || (await sim.code()) });
      assert.equal(r.status, 200, JSON.stringify(r.body));
      return r.body.server;
    },
    // Adds sim, a host behind NAT, through relay: sim connects out to relay
    // once (what its bridge command does), then the console finds it there.
    async addBehind(sim, relay) {
      const token = (await relay.admin("POST", "/admin/token", { role: "observe" })).body.token;
      const p = await sim.admin("POST", "/admin/pair", { token });
      assert.equal(p.status, 200, JSON.stringify(p.body));
      return c.add(sim, recode(await sim.code(), { addr: sim.host + ":9" }));
    },
    async stop({ keepState = false } = {}) {
      if (proc.exitCode === null) {
        proc.kill("SIGTERM");
        await new Promise((r) => proc.once("exit", r));
      }
      if (!keepState) rmSync(dir, { recursive: true, force: true });
    },
  };
  return c;
}

// One stand-in agent on its own loopback address (127.0.0.x stands for a host).
export async function startAgent(name, host, extra = []) {
  const dir = mkdtempSync(join(tmpdir(), "qvsim-" + name.replace(/[^a-z0-9]/gi, "")));
  const proc = spawn(join(binDir, "qv-agent-sim"), ["--state", dir, "--name", name, "--addr", host, "--port", "0", ...extra],
    { stdio: ["ignore", "pipe", "ignore"] });
  const info = Object.fromEntries((await firstLines(proc, 3)).map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]));
  const a = {
    name, host, proc, dir, info,
    async admin(method, path, body) {
      const r = await fetch(info.admin_url + path, {
        method, headers: { "Content-Type": "application/json" }, body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await r.text();
      let data = null;
      try { data = text ? JSON.parse(text) : null; } catch { data = text; }
      return { status: r.status, body: data };
    },
    async code() {
      const r = await a.admin("POST", "/admin/console-code", {});
      assert.equal(r.status, 200);
      return r.body.code;
    },
    async stage(path, body) {
      const r = await a.admin("PUT", path, body);
      assert.equal(r.status, 200, path + ": " + JSON.stringify(r.body));
      return r.body;
    },
    async stop() {
      if (proc.exitCode === null) {
        proc.kill("SIGTERM");
        await new Promise((r) => proc.once("exit", r));
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return a;
}

// Pairs two agents for replication as the replica's pairing command would:
// the master hands out a token and the replica redeems it.
export async function pairForReplication(master, replica) {
  const token = (await master.admin("POST", "/admin/token", { role: "" })).body.token;
  const r = await replica.admin("POST", "/admin/pair", { token });
  assert.equal(r.status, 200, JSON.stringify(r.body));
}

// What most dashboard tests stand on: a console with db1 and db2 (a replica)
// added and paired for replication, and a browser. stop() ends them all.
export async function startPairedConsole({ masterArgs = [], replicaArgs = [] } = {}) {
  const started = [];
  try {
    const c = await startConsole();
    started.push(c);
    const [m, r] = await Promise.all([startAgent("db1", "127.0.0.2", masterArgs),
                                      startAgent("db2", "127.0.0.3", ["--role", "replica", ...replicaArgs])]);
    started.push(m, r);
    await c.login();
    await c.add(m);
    await c.add(r);
    await pairForReplication(m, r);
    const browser = await launch();
    return {
      c, m, r, browser,
      async stop() {
        await browser.close();
        await Promise.all([m, r, c].map((p) => p.stop()));
      },
    };
  } catch (e) {
    await Promise.all(started.map((p) => p.stop()));
    throw e;
  }
}

// A page logged in through the gate, then opened at path (a dashboard).
export async function openLoggedIn(browser, c, path, options) {
  const p = await openPage(browser, c.url, options);
  await p.page.goto(c.url + "/");
  await loginThroughGate(p.page);
  await p.page.goto(c.url + path);
  return p;
}

// A pairing code with some members changed (to stand for an unreachable host).
export function recode(code, changes) {
  const obj = JSON.parse(Buffer.from(code, "base64url").toString());
  Object.assign(obj, changes);
  return Buffer.from(JSON.stringify(obj)).toString("base64url");
}

export async function launch() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// A page whose problems are collected: requests to another origin are
// blocked and recorded, console errors, page errors, failed subresources and
// policy violations too. Failed API answers (4xx/5xx of fetch) are part of
// what the tests stage and are checked by the tests themselves.
export async function openPage(browser, origin, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport || { width: 1280, height: 860 },
    colorScheme: options.colorScheme || "light",
    locale: options.locale || "en-US",
    permissions: options.permissions || [],
  });
  if (options.languages) {
    await context.addInitScript((langs) => {
      Object.defineProperty(navigator, "languages", { get: () => langs });
      Object.defineProperty(navigator, "language", { get: () => langs[0] });
    }, options.languages);
  }
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      console.error("policy violation: " + e.violatedDirective + " " + e.blockedURI);
    });
  });
  const page = await context.newPage();
  const problems = [];
  await context.route("**/*", (route) => {
    const u = new URL(route.request().url());
    if (u.origin !== origin && u.protocol !== "data:") {
      problems.push("request to another origin: " + u.href);
      return route.abort().catch(() => {});
    }
    // A request the page has given up on meanwhile (its time limit) is gone.
    return route.continue().catch(() => {});
  });
  page.on("console", (m) => {
    if (m.type() !== "error") return;
    const text = m.text();
    // Chromium reports every failed fetch on the console; API answers are
    // the tests' own business (see above).
    if (/^Failed to load resource: the server responded with a status of/.test(text) && isApiUrl(m.location().url)) return;
    problems.push("console error: " + text + " " + (m.location().url || ""));
  });
  page.on("pageerror", (e) => problems.push("page error: " + e));
  page.on("requestfailed", (r) => {
    if (!isApiUrl(r.url()) && !(r.failure() && /ERR_ABORTED/.test(r.failure().errorText))) problems.push("failed request: " + r.url() + " " + (r.failure() && r.failure().errorText));
  });
  page.on("response", (r) => {
    if (r.status() >= 400 && !isApiUrl(r.url())) problems.push("failed subresource: " + r.status() + " " + r.url());
  });
  return {
    page, context, problems,
    async close() { await context.close(); },
    assertClean(label = "") {
      const p = problems.splice(0);
      assert.deepEqual(p, [], label + " page problems");
    },
  };
}

function isApiUrl(url) {
  try {
    const p = new URL(url).pathname;
    return p.startsWith("/console/api/") || /^\/s\/[^/]+\/api\//.test(p);
  } catch {
    return false;
  }
}

export async function shot(page, name) {
  mkdirSync(shotDir, { recursive: true });
  await page.screenshot({ path: join(shotDir, name + ".png"), fullPage: true });
}

// Logs the browser's page in through the gate.
export async function loginThroughGate(page, password = PASSWORD) {
  await page.locator("#gate-pw").fill(password);
  await page.locator("#gate-go").click();
  await page.locator("#home").waitFor({ state: "visible" });
}
