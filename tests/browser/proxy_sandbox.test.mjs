// An agent's answers pass through the console under /s/{name}/api/, on the
// console's own origin. An agent (or whoever controls it) that answers with a
// page or a script of its own must get nothing done as the console: the
// console passes only JSON and plain text on as labelled, anything else as
// bytes that no browser shows as a page or runs as a script, and every answer
// carries a sandbox policy besides; the dashboard's JSON calls keep working.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startConsole, startAgent, launch, openPage } from "./fixture.mjs";

const PAGE = `<!doctype html><html><head><title>agent manual</title></head><body>
<h1>Agent manual</h1><p>How to run this agent.</p>
<script src="/s/db1/api/v1/evil.js"></script>
<script>document.body.dataset.inline = "ran";</script>
</body></html>`;

// Synchronous requests, so that by the page's load event everything the
// script would do is done.
const SCRIPT = `
document.body.dataset.ran = "yes";
function call(method, path) {
  const x = new XMLHttpRequest();
  x.open(method, path, false);
  x.setRequestHeader("X-QV", "1");
  x.send();
  return x.status + " " + x.responseText;
}
document.body.dataset.overview = call("GET", "/console/api/overview");
document.body.dataset.removed = call("DELETE", "/console/api/servers/db1");
`;

// Chromium says on the console that it refused to run the agent's script.
const refusedScript = /Refused to execute script from .*evil\.js.* because its MIME type \('application\/octet-stream'\) is not executable/;

test("an agent's page and script reach the browser as bytes; its JSON still reaches the page", async () => {
  const c = await startConsole();
  const db1 = await startAgent("db1", "127.0.0.2");
  const browser = await launch();
  try {
    await c.login();
    await c.add(db1);
    for (const [path, type, body] of [["/evil.html", "text/html; charset=utf-8", PAGE],
                                      ["/evil.js", "text/javascript", SCRIPT]]) {
      const r = await db1.admin("POST", "/admin/faults", { scope: "api", path, status: 200, content_type: type, body });
      assert.equal(r.status, 200, JSON.stringify(r.body));
    }

    const p = await openPage(browser, c.url);
    const [name, ...rest] = c.cookie.split("=");
    await p.context.addCookies([{ name, value: rest.join("="), url: c.url }]);

    // The dashboard's own calls: JSON from the agent, fetched by a page of the console.
    await p.page.goto(c.url + "/manual");
    const about = await p.page.evaluate(async () => {
      const r = await fetch("/s/db1/api/v1/about");
      return { status: r.status, policy: r.headers.get("Content-Security-Policy"), body: await r.json() };
    });
    assert.equal(about.status, 200);
    assert.equal(about.body.name, "db1");
    assert.match(about.policy, /(^|; )sandbox($|;)/);

    // The agent's page and script arrive as bytes, never as a page or a script.
    const labels = await p.page.evaluate(async () => {
      const out = {};
      for (const path of ["/s/db1/api/v1/evil.html", "/s/db1/api/v1/evil.js"]) {
        const r = await fetch(path);
        out[path] = [r.headers.get("Content-Type"), r.headers.get("X-Content-Type-Options")];
      }
      return out;
    });
    assert.deepEqual(labels, {
      "/s/db1/api/v1/evil.html": ["application/octet-stream", "nosniff"],
      "/s/db1/api/v1/evil.js": ["application/octet-stream", "nosniff"],
    });
    // Loaded as a script by a page of the console, the answer does not run.
    await p.page.evaluate(() => new Promise((resolve) => {
      const el = document.createElement("script");
      el.src = "/s/db1/api/v1/evil.js";
      el.onload = el.onerror = resolve;
      document.body.append(el);
    }));
    const body = p.page.locator("body");
    for (const attr of ["data-ran", "data-overview", "data-removed"])
      assert.equal(await body.getAttribute(attr), null, attr + " set: the agent's script ran");
    // Opened directly, the page is not shown: the browser downloads it.
    const [download] = await Promise.all([
      p.page.waitForEvent("download"),
      p.page.goto(c.url + "/s/db1/api/v1/evil.html").catch(() => null),
    ]);
    await download.cancel();
    const unexpected = p.problems.splice(0).filter((x) => !refusedScript.test(x));
    assert.deepEqual(unexpected, []);

    // Nothing changed on the console.
    const servers = await c.api("GET", "/console/api/overview");
    assert.deepEqual(servers.body.servers.map((s) => s.name), ["db1"]);
    await p.close();
  } finally {
    await browser.close();
    await db1.stop();
    await c.stop();
  }
});
