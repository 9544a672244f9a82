// An agent's answers pass through the console under /s/{name}/api/, on the
// console's own origin. An agent (or whoever controls it) that answers a page
// with a script of its own must get nothing done as the console: the page is
// shown in a sandbox without scripts, while the dashboard's JSON calls keep
// working.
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

// Chromium says on the console that it did not run the page's scripts.
const blockedScript = /Blocked script execution in .* because the document's frame is sandboxed/;

test("an agent's page and script run in a sandbox; its JSON still reaches the page", async () => {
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

    // The agent's page: shown as a page, its scripts never run.
    const resp = await p.page.goto(c.url + "/s/db1/api/v1/evil.html");
    assert.equal(resp.status(), 200);
    assert.match(resp.headers()["content-security-policy"], /(^|; )sandbox($|;)/);
    assert.equal(await p.page.locator("h1").textContent(), "Agent manual");
    const body = p.page.locator("body");
    for (const attr of ["data-ran", "data-inline", "data-overview", "data-removed"])
      assert.equal(await body.getAttribute(attr), null, attr + " set: the agent's script ran");
    const unexpected = p.problems.splice(0).filter((x) => !blockedScript.test(x));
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
