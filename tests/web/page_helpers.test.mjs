// The pages' pure helpers, run in a bare context: sizes, times an agent
// sent that cannot be read, text put into copied shell commands, the link
// the console follows after an action, the site-files rule shared by the
// dashboard and the console, and the activity heat map's averages.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { execFileSync } from "node:child_process";
import vm from "node:vm";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const web = (name) => join(root, "web", "dashboard", name);

// The page scripts with just enough of a browser around them.
function pageContext(scripts) {
  const listeners = [];
  const node = () => ({ setAttribute() {}, appendChild() {}, addEventListener() {}, style: {} });
  const sandbox = {
    console, Intl, Date, Math, JSON, Number, String, Array, Object, RegExp, Error, Promise, AbortController,
    setTimeout, clearTimeout, setInterval: () => 0, clearInterval() {},
    navigator: { languages: ["en-US"], language: "en-US" },
    localStorage: { getItem: () => null, setItem() {} },
    document: {
      hidden: false,
      documentElement: { lang: "", setAttribute() {}, getAttribute: () => null },
      querySelectorAll: () => [],
      querySelector: () => null,
      getElementById: () => null,
      createElement: node, createElementNS: node, createTextNode: node,
      addEventListener: (type, fn) => listeners.push([type, fn]),
      body: { getAttribute: () => null, setAttribute() {} },
    },
    location: { pathname: "/", hash: "" },
    qvConsolePage: true, API_BASE: "", snap: null, HOUR_MS: 3600000,
  };
  sandbox.window = sandbox;
  sandbox.addEventListener = () => {};
  vm.createContext(sandbox);
  for (const s of scripts) vm.runInContext(readFileSync(web(s), "utf8"), sandbox, { filename: s });
  return sandbox;
}

const page = pageContext(["i18n.js", "overview.js"]);

test("bytes: whole values as they come, fractions with one decimal, larger units with one decimal", () => {
  const cases = [
    [0, "0 B"], [null, "0 B"], [NaN, "0 B"], [1023, "1023 B"], [71.11111111111111, "71.1 B"], [0.5, "0.5 B"],
    [1536, "1.5 KiB"], [1024 * 1024 * 3.25, "3.3 MiB"], [5 * 1024 ** 5, "5,120.0 TiB"],
  ];
  for (const [n, want] of cases) assert.equal(page.bytes(n), want, String(n));
});

test("times that cannot be read show as ? instead of throwing", () => {
  for (const bad of [NaN, undefined, null, "garbage"]) {
    assert.equal(page.clock(bad === "garbage" ? new Date(bad).getTime() : bad), "?", String(bad));
    assert.equal(page.clockS(bad === "garbage" ? new Date(bad).getTime() : bad), "?", String(bad));
  }
  assert.equal(page.ago("not a date"), "?");
  assert.equal(page.ago(""), "never");
  assert.equal(page.ago(new Date(Date.now() - 4000).toISOString()), "just now");
  assert.match(page.clock(Date.UTC(2026, 0, 1, 13, 5)), /^\d\d:\d\d$/);
});

test("a value in a copied shell command stands for itself and nothing more", () => {
  const plain = ["db1", "db-2.example.com", "/run/quorvantis/restore/mysqld.sock", "user@host", "a=b,c:d"];
  for (const s of plain) assert.equal(page.qvShellWord(s), s);
  const cases = [
    ["", "''"],
    ["db1; rm -rf /", "'db1; rm -rf /'"],
    ["$(reboot)", "'$(reboot)'"],
    ["it's", "'it'\\''s'"],
    ["/tmp/my sock", "'/tmp/my sock'"],
    ["a\nb", "'a\nb'"],
    ["`id`", "'`id`'"],
  ];
  for (const [s, want] of cases) assert.equal(page.qvShellWord(s), want, JSON.stringify(s));
  // What a POSIX shell makes of the quoted word is the value itself.
  for (const s of ["db1; touch /tmp/qv-pwned", "$(id)", "it's \"x\"", "a\nb", "-oProxyCommand=x", "*"]) {
    const out = execFileSync("/bin/sh", ["-c", "printf %s " + page.qvShellWord(s)]).toString();
    assert.equal(out, s, JSON.stringify(s));
  }
});

test("a value in one line of a configuration cannot start a new line", () => {
  assert.equal(page.qvOneLine("db1"), "db1");
  assert.equal(page.qvOneLine("x\nEOF\nrm -rf /"), JSON.stringify("x\nEOF\nrm -rf /"));
  assert.ok(!page.qvOneLine("a\r\nb").includes("\n"));
});

test("the console follows only a path of its own after a new replication", () => {
  const ok = ["/s/db2/#/setup/db1/3", "/", "/s/db%2F2/"];
  const bad = ["//evil.example/x", "/\\evil.example", "https://evil.example/", "javascript:alert(1)", "s/db2/", "",
               null, undefined, 42, "/\t/evil.example", "/s/db2/\\..\\x"];
  for (const p of ok) assert.equal(page.qvLocalPath(p), true, p);
  for (const p of bad) assert.equal(page.qvLocalPath(p), false, String(p));
});

test("site files: one rule for the card, the pill and the tab, busy directories included", () => {
  const dated = "2026-01-01T10:00:00Z";
  const cases = [
    [[{ as_of: dated }], false, "ok", /^1 directory, as of /],
    [[{ as_of: dated }, { as_of: "" }], false, "idle", /not all copied yet/],
    [[{ running: true, as_of: dated }], false, "ok", /copying now/],
    [[{ as_of: dated }], true, "bad", /as of/],
    // A directory whose last run stopped stays bad while a new run tries again.
    [[{ queued: true, last: { stopped: "master_empty" } }], false, "bad", /copying now/],
    [[{ running: true, last: { failed: 2 } }], false, "bad", /copying now/],
    [[{ as_of: dated, last: { failed: 0 } }], false, "ok", /as of/],
    [[{ as_of: "0001-01-01T00:00:00Z" }], false, "idle", /not all copied yet/],
  ];
  for (const [sets, late, want, text] of cases) {
    const line = page.qvFilesSummary(sets, late);
    assert.equal(line.s, want, JSON.stringify(sets));
    assert.match(line.text, text);
  }
  // An unreadable date gives "?" for the time, not an exception.
  assert.match(page.qvFilesSummary([{ as_of: "soon" }], false).text, /as of \?/);
});

// The heat map in a zone with a half-hour offset, over one whole week of
// hourly values of which only Monday 10:00 UTC carried data.
test("heat map: idle hours count, every slot of the span is known, half-hour zones split the hour", () => {
  const tz = process.env.TZ;
  process.env.TZ = "Asia/Kolkata";  // UTC+5:30 all year
  try {
    const act = pageContext(["i18n.js", "activity.js"]);
    const from = Date.UTC(2026, 0, 5, 0, 0) / 1000;  // Monday 00:00 UTC
    const to = from + 7 * 86400;
    const hourly = [{ ts: from + 10 * 3600, binlog_bytes: 3600 }];
    // The same Monday hour, sent a second week as idle (the agent sends no row).
    const { avg } = act.actHeatCells(hourly, from - 7 * 86400, to);
    // Monday 10:00 UTC is 15:30 to 16:30 in Kolkata: half in 15:00, half in 16:00,
    // averaged over the two Mondays of the span.
    assert.equal(avg[0][15], 900);
    assert.equal(avg[0][16], 900);
    // A slot that occurred in the span but carried nothing is idle, not unknown.
    assert.equal(avg[3][3], 0);
    // A span shorter than a week leaves the slots it never met without data.
    const day = act.actHeatCells(hourly, from, from + 86400 - 1).avg;
    assert.equal(day[2][12], null);
    assert.equal(day[0][15], 1800);
  } finally {
    if (tz === undefined) delete process.env.TZ; else process.env.TZ = tz;
  }
});
