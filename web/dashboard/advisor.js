"use strict";
// The Advisor tab: the MariaDB configuration check for replication (with
// automatic fixes; app.js runs qvPreflight at start and every minute) and
// the advisor's findings about the running server. It also draws the
// replication-compression pill and the Advisor tab's dot.

// ---- configuration check ---------------------------------------------------------

var pf = { report: null, err: null, note: null, noteFresh: false, busy: false, started: false, seq: 0, saidNote: null, saidSum: undefined };

function pfBox() {
  const box = $("#pf-box");
  if (box && !box.firstChild) {
    box.classList.add("panel");
    box.append(
      el("h2", { class: "sec-title", text: T("MariaDB configuration") }),
      el("p", { id: "pf-sum", class: "lead", text: T("Checking the server configuration.") }),
      el("div", { id: "pf-list" }),
      el("p", { id: "pf-acts" }),
      el("p", { id: "pf-note", hidden: true }));
  }
  return box;
}

// Checks overlap (the minute's timer, a fix): the newest answer wins. A
// fix's note stays for the check that follows the fix and goes with the next.
async function qvPreflight() {
  pf.started = true;
  const seq = ++pf.seq;
  let report = null, err = null;
  try {
    report = await api("/mariadb/preflight");
    if (!report || typeof report !== "object") throw new Error(T("empty answer"));
  } catch (e) {
    err = e.message;
  }
  if (seq !== pf.seq) return;
  if (!pf.noteFresh) pf.note = null;
  pf.noteFresh = false;
  pf.report = err === null ? report : null;
  pf.err = err;
  pfDraw();
}

// Counts from the report, or from its checks when the agent sends no summary.
function pfSummary(r) {
  const checks = Array.isArray(r.checks) ? r.checks : [];
  const s = r.summary && typeof r.summary === "object" ? r.summary : {};
  return {
    passed: typeof s.passed === "number" ? s.passed : checks.filter((c) => c.passed).length,
    total: typeof s.total === "number" ? s.total : checks.length,
    errors: typeof s.errors === "number" ? s.errors : checks.filter((c) => !c.passed && c.severity === "error").length,
  };
}

// Titles and values with numbers are built by the agent in English; the
// known shapes are read back so that they show in the page's language.
function pfTitle(title) {
  const t = String(title || "");
  let m = /^MariaDB version >= (\d+(?:\.\d+)*)$/.exec(t);
  if (m) return T("MariaDB version {v} or newer", { v: m[1] });
  m = /^Binlog disk has >= (\d+) MB free$/.exec(t);
  if (m) return T("Binary log disk has at least {size} free", { size: bytes(Number(m[1]) * 1048576) });
  return T(t);
}
function pfValue(v, passed) {
  if (v === null || v === undefined || v === "") return "?";
  const t = String(v);
  const m = /^(\d+) MB free at (.+)$/.exec(t);
  if (m) return T("{size} free at {dir}", { size: bytes(Number(m[1]) * 1048576), dir: m[2] });
  if (passed && t === "none") return T("no table without one");
  if (t === "all InnoDB") return T("all InnoDB");
  if (t === "all utf8mb4") return T("all utf8mb4");
  return t;
}

function pfIcon(sev) {
  const label = sev === "error" ? T("error") : sev === "warning" ? T("warning") : T("info");
  const svg = sv("svg", { class: "pf-icon " + (sev === "error" || sev === "warning" ? sev : "info"), viewBox: "0 0 16 16", width: 16, height: 16, role: "img", "aria-label": label });
  if (sev === "error") {
    svg.append(sv("circle", { cx: 8, cy: 8, r: 7 }), sv("path", { d: "M5.5 5.5l5 5M10.5 5.5l-5 5", class: "pf-mark" }));
  } else if (sev === "warning") {
    svg.append(sv("path", { d: "M8 1.5L15 14H1z" }), sv("path", { d: "M8 6v4M8 11.5v1", class: "pf-mark" }));
  } else {
    svg.append(sv("circle", { cx: 8, cy: 8, r: 7 }), sv("path", { d: "M8 7v4.5M8 4.5v1", class: "pf-mark" }));
  }
  return svg;
}
function pfTick() {
  return sv("svg", { class: "pf-icon ok", viewBox: "0 0 16 16", width: 16, height: 16, role: "img", "aria-label": T("passed") },
    sv("circle", { cx: 8, cy: 8, r: 7 }), sv("path", { d: "M4.5 8.5l2.5 2.5 4.5-5", class: "pf-mark" }));
}

function pfDescription(c) {
  if (Array.isArray(c.description_parts) && c.description_parts.length) return c.description_parts.map((p) => T(String(p))).join(" ");
  return c.description ? T(String(c.description)) : "";
}

function pfDraw() {
  const box = pfBox();
  if (!box) return;
  const sum = $("#pf-sum");
  if (pf.err !== null) {
    // What an earlier check found no longer holds: no list, no fix, a red pill.
    sum.textContent = T("Could not check MariaDB: {err}", { err: pf.err });
    sum.className = "lead bad-text";
    sum.setAttribute("data-ready", "0");
    sum.setAttribute("data-short", "");
    $("#pf-list").replaceChildren();
    $("#pf-acts").replaceChildren();
    pfDrawNote();
    pfSay();
    return;
  }
  const r = pf.report;
  if (!r) return;
  const checks = Array.isArray(r.checks) ? r.checks : [];
  const s = pfSummary(r);
  const failing = checks.filter((c) => !c.passed);
  const ready = !!r.ready_for_replication;
  let text;
  if (ready && failing.length) text = T("Ready for replication. {p} of {t} checks pass, the rest are advice.", { p: s.passed, t: s.total });
  else if (ready) text = T("Ready for replication. {p} of {t} checks pass.", { p: s.passed, t: s.total });
  else text = Tn(s.errors, "Not ready for replication: {n} problem needs fixing.", "Not ready for replication: {n} problems need fixing.");
  sum.textContent = text;
  sum.className = "lead " + (ready ? "good-text" : "bad-text");
  // For the pill under the pair's charts.
  sum.setAttribute("data-ready", ready ? "1" : "0");
  sum.setAttribute("data-short", ready ? T("{p} of {t} checks pass", { p: s.passed, t: s.total }) : "");

  const list = [];
  for (const c of failing) {
    const sev = c.severity || "info";
    const line = [T("Now") + " ", el("code", { text: pfValue(c.current_value, false) }), ", " + T("expected") + " ", el("code", { text: pfValue(c.expected_value, false) })];
    line.push(c.auto_fixable ? ". " + T("Can be fixed automatically.") : ".");
    const item = el("li", { class: "pf-check fail " + sev, "data-code": c.code || "" },
      pfIcon(sev),
      el("div", {},
        el("strong", { text: pfTitle(c.title) }),
        el("p", { class: "pf-values" }, ...line),
        pfDescription(c) ? el("p", { class: "muted", text: pfDescription(c) }) : null,
        c.fix && c.fix.config_snippet ? pfFix(c.fix) : null));
    list.push(item);
  }
  for (const c of checks.filter((x) => x.passed)) {
    const v = c.current_value !== undefined && c.current_value !== null && c.current_value !== "" ? pfValue(c.current_value, true) : null;
    list.push(el("li", { class: "pf-check pass", "data-code": c.code || "" }, pfTick(),
      el("div", {}, el("span", { text: pfTitle(c.title) }), v ? el("span", { class: "muted" }, ": ", el("code", { text: v })) : null)));
  }
  $("#pf-list").replaceChildren(el("ul", { class: "pf-checks" }, ...list));
  const fixable = failing.filter((c) => c.auto_fixable && c.code);
  $("#pf-acts").replaceChildren(fixable.length
    ? el("button", { type: "button", class: "btn primary", disabled: pf.busy, onclick: () => pfFixAll(fixable.map((c) => c.code)), text: T("Fix {n} automatically", { n: fixable.length }) })
    : "");
  pfDrawNote();
  pfSay();
}

// A fix's outcome is spoken once, and the check's summary when it changes
// while the Advisor tab is open; the first result after the page opened is
// not spoken.
function pfSay() {
  const sum = $("#pf-sum").textContent;
  const words = [];
  if (pf.note && pf.note !== pf.saidNote) words.push(pf.note.text);
  pf.saidNote = pf.note;
  if (pf.saidSum !== undefined && sum !== pf.saidSum && document.body.getAttribute("data-tab") === "advisor") words.push(sum);
  pf.saidSum = sum;
  if (words.length) qvSay(document.getElementById("advisor-say"), words.join(" "));
}

function pfDrawNote() {
  const note = $("#pf-note");
  if (pf.note) { note.hidden = false; note.className = pf.note.bad ? "bad-text" : "good-text"; note.textContent = pf.note.text; }
  else { note.hidden = true; note.textContent = ""; }
}

function pfFix(fix) {
  const pre = el("pre", { class: "mono pf-snippet", text: String(fix.config_snippet) });
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(String(fix.config_snippet));
      toast(T("SQL copied"));
    } catch (e) {
      toast(T("Copy failed: select the SQL and copy it by hand"));
    }
  };
  return el("div", { class: "pf-fix" },
    fix.description ? el("p", { text: T(String(fix.description)) }) : null,
    pre,
    el("button", { type: "button", class: "btn", onclick: copy, text: T("Copy SQL") }));
}

async function pfFixAll(codes) {
  pf.busy = true;
  pfDraw();
  try {
    const r = await api("/mariadb/preflight/fix", { method: "POST", body: { codes: codes } });
    const results = r && Array.isArray(r.results) ? r.results : [];
    const failed = results.filter((x) => x && x.applied === false);
    let text, bad = false;
    if (failed.length) {
      text = T("{n} could not be fixed: {errs}.", { n: failed.length, errs: failed.map((x) => x.error || "?").join("; ") });
      bad = true;
    } else text = T("Fixed.");
    if (r && r.any_requires_restart) text += " " + T("Restart MariaDB to apply the settings that need it (they are saved in 99-quorvantis.cnf).");
    pf.note = { text, bad };
  } catch (e) {
    pf.note = { text: T("Fix failed: {err}", { err: e.message }), bad: true };
  }
  pf.busy = false;
  pf.noteFresh = true;
  await qvPreflight();
}

// ---- advisor ---------------------------------------------------------------------

var adv = { own: null, rep: null, repName: null, err: null, timer: null, loaded: false, gaveUp: false, fresh: false, folded: {} };

var ADV_AREAS = [["memory", "Memory and disk"], ["queries", "Queries"], ["tables", "Tables"], ["connections", "Connections"], ["replication", "Replication"]];
var ADV_LEVELS = ["warning", "advice", "unknown", "ok"];

function advAreaName(area) {
  switch (area) {
    case "memory": return T("Memory and disk");
    case "queries": return T("Queries");
    case "tables": return T("Tables");
    case "connections": return T("Connections");
    default: return T("Replication");
  }
}

// Agent texts come as message records or plain English.
function advText(v) {
  if (v && typeof v === "object") return Tm(v);
  return v === null || v === undefined ? "" : T(String(v));
}

// The replica of this master, when the page runs under the console.
function advReplica() {
  if (CONSOLE_SRV === undefined || !snap || !Array.isArray(snap.links)) return null;
  const l = snap.links.find((x) => x.local === "master");
  return l ? l.replica : null;
}

// One read of the advisor (and of the replica's under the console). "Check
// again" and the tab's opening read at once; the newest read always wins.
async function advRead(current) {
  const q = adv.fresh ? "?fresh=1" : "";
  let own, rep = null, repName = null;
  try {
    own = await api("/advisor" + q);
    if (!own || typeof own !== "object") throw new Error(T("empty answer"));
    repName = advReplica();
    if (repName) { try { rep = await api("/advisor" + q, {}, repName); } catch (e) { rep = null; } }
  } catch (e) {
    if (!current()) return 0;
    adv.fresh = false;
    if (!adv.loaded) {
      // An agent without the advisor: nothing to show until the tab opens again.
      adv.gaveUp = true;
      advDraw();
      return 0;
    }
    adv.err = e.message;
    advDraw();
    return advNextDelay();
  }
  if (!current()) return 0;
  adv.own = own;
  adv.err = null;
  adv.loaded = true;
  adv.gaveUp = false;
  adv.repName = repName;
  adv.rep = rep;
  adv.fresh = false;
  advDraw();
  return advNextDelay();
}

function advNextDelay() {
  const shown = document.body.getAttribute("data-tab") === "advisor";
  return !snap ? 4000 : shown ? 300000 : 600000;
}

var advLoop = qvLoop(advRead, 300000);
function advLoad(fresh) {
  if (fresh) adv.fresh = true;
  advLoop.run();
}

function advCounts(findings) {
  const c = { warning: 0, advice: 0, ok: 0, unknown: 0 };
  for (const f of findings) if (Object.prototype.hasOwnProperty.call(c, f.level)) c[f.level]++;
  return c;
}

function advDraw() {
  const box = $("#adv-box");
  if (!box) return;
  if (adv.gaveUp) { box.hidden = true; advPills(); return; }
  box.hidden = false;
  box.classList.add("panel");
  const parts = [el("h2", { class: "sec-title", text: T("How MariaDB is doing") }),
    el("p", { class: "lead", text: T("What the running server says about itself: for every check what was measured and, where something is worth changing, why and what to do. Nothing here changes the server.") })];
  if (!adv.own) {
    parts.push(el("p", { class: "muted", text: T("Looking at the server.") }));
    box.replaceChildren(...parts);
    return;
  }
  const own = Array.isArray(adv.own.findings) ? adv.own.findings : [];
  const c = advCounts(own);
  const counts = [];
  if (c.warning) counts.push(Tn(c.warning, "{n} warning", "{n} warnings"));
  if (c.advice) counts.push(Tn(c.advice, "{n} recommendation", "{n} recommendations"));
  if (c.ok) counts.push(Tn(c.ok, "{n} check fine", "{n} checks fine"));
  if (c.unknown) counts.push(T("{n} waiting for more running time", { n: fmtInt(c.unknown) }));
  parts.push(el("p", { id: "adv-sum", text: counts.join(", ") }));
  if (adv.err) parts.push(el("p", { class: "err", text: adv.err }));
  const repFindings = adv.rep && Array.isArray(adv.rep.findings) ? adv.rep.findings : [];
  for (const [area] of ADV_AREAS) {
    let list = own.filter((f) => f.area === area);
    let heading = advAreaName(area);
    if (area === "replication" && !list.length && repFindings.some((f) => f.area === area) && adv.repName) {
      list = repFindings.filter((f) => f.area === area);
      heading = T("{area} (measured on {name}, the replica)", { area: advAreaName(area), name: adv.repName });
    }
    if (!list.length) continue;
    const ordered = ADV_LEVELS.flatMap((lv) => list.filter((f) => f.level === lv)).concat(list.filter((f) => !ADV_LEVELS.includes(f.level)));
    parts.push(el("section", { class: "adv-area", "data-area": area }, el("h3", { text: heading }), ...ordered.map(advFinding)));
  }
  const when = adv.own.checked_at;
  parts.push(el("p", { class: "adv-foot" },
    el("button", { type: "button", class: "btn", disabled: adv.fresh, onclick: advAgain, text: T("Check again") }), " ",
    el("span", { class: "muted", id: "adv-checked", "data-when": when || "", text: T("Checked {ago}.", { ago: ago(when) }) })));
  box.replaceChildren(...parts);
  qvTabDot("dot-advisor", c.warning > 0);
  advPills();
}

function advFinding(f) {
  const dot = f.level === "warning" ? "bad" : f.level === "advice" ? "warn" : f.level === "ok" ? "ok" : "unknown";
  const head = [el("span", { class: "dot " + dot, "aria-hidden": "true" }), el("span", { class: "adv-title", text: advText(f.title) }),
    f.measured ? el("span", { class: "muted adv-measured", text: advText(f.measured) }) : null];
  const details = [];
  if (f.why) details.push(el("p", { class: "muted", text: advText(f.why) }));
  if (f.advice) details.push(el("p", { text: advText(f.advice) }));
  const items = Array.isArray(f.items) ? f.items : [];
  if (items.length) {
    const ul = el("ul", { class: "mono adv-items" }, ...items.map((i) => el("li", { text: String(i) })));
    if (f.more > 0) ul.appendChild(el("li", { class: "muted", text: T("and {n} more", { n: fmtInt(f.more) }) }));
    details.push(ul);
  }
  if (!details.length) return el("div", { class: "adv-row", "data-code": f.code || "" }, ...head);
  const key = f.code || advText(f.title);
  const open = Object.prototype.hasOwnProperty.call(adv.folded, key) ? adv.folded[key] : f.level === "warning";
  // The choice is kept at the click, before the toggle event (which comes a
  // moment later) could meet a redraw.
  const sum = el("summary", { onclick: () => { adv.folded[key] = !d.open; } }, ...head);
  const d = el("details", { class: "adv-row", "data-code": f.code || "", open: open }, sum, el("div", { class: "adv-detail" }, ...details));
  d.addEventListener("toggle", () => { adv.folded[key] = d.open; });
  return d;
}

function advAgain() {
  adv.fresh = true;
  advDraw();
  advLoad(true);
}

// Compression pill: this server's figures, else the replica's.
function advPills() {
  const own = adv.own && adv.own.compression;
  const rep = adv.rep && adv.rep.compression;
  const c = own && own.log_bytes >= 1048576 && own.wire_bytes > 0 ? own : rep && rep.log_bytes >= 1048576 && rep.wire_bytes > 0 ? rep : null;
  if (!c || adv.gaveUp) { qvStripPill("compress", null); return; }
  const pct = Math.round(Math.max(0, 1 - c.wire_bytes / c.log_bytes) * 100);
  const text = c.on ? T("Replication compression saves {pct}%", { pct: pct }) : T("Replication is not compressed");
  qvStripPill("compress", text, c.on ? "" : "warn", T("{log} of binary log crossed the network as {wire}", { log: bytes(c.log_bytes), wire: bytes(c.wire_bytes) }));
}

window.addEventListener("qv-tab", (e) => {
  if (e.detail !== "advisor") return;
  advLoad(false);
  pfDraw();
});
document.addEventListener("DOMContentLoaded", () => {
  pfBox();
  advDraw();
  advLoad(false);
  // app.js starts the check when it finds qvPreflight; where it looked
  // before this script ran, the check starts here.
  setTimeout(() => { if (!pf.started) { qvPreflight(); qvEvery(qvPreflight, 60000); } }, 0);
  // "Checked … ago" moves on with the clock.
  qvEvery(() => {
    const span = document.getElementById("adv-checked");
    if (span) span.textContent = T("Checked {ago}.", { ago: ago(span.getAttribute("data-when")) });
  }, 30000);
});
