"use strict";
// The dashboard's main script: API client, snapshot polling with the hour of
// samples, formatters, theme, toast, footer, tabs. View scripts loaded after
// it use these helpers and register their drawing with qvView.

// Under the console the page lives at /s/{name}/ and its API is forwarded.
var CONSOLE_SRV = (function () {
  const m = /^\/s\/([^/]+)\//.exec(location.pathname);
  return m ? m[1] : undefined;
})();
var API_BASE = CONSOLE_SRV === undefined ? "" : "/s/" + CONSOLE_SRV;

var snap = null;        // last dashboard snapshot
var samples = [];       // the last hour of samples, oldest first
var pairId = null;      // chosen pair: master + ">" + replica
var qvAbout = null;     // the agent's about record
var HOUR_MS = 3600000;
var POLL_MS = 2000;

// A round upper bound for a chart's scale: 1, 2, 2.5, 5 or 10 times a power of ten.
function niceMax(v) {
  if (!(v > 1)) return 1;
  const p = Math.pow(10, Math.floor(Math.log10(v)));
  for (const f of [1, 2, 2.5, 5, 10]) if (f * p >= v) return f * p;
  return 10 * p;
}

// The phase a seeding job had reached, read from its log; the last mark wins.
function lastPhaseFromLog(log) {
  const marks = [["receiving snapshot", "streaming"], ["applying redo", "applying"],
                 ["swapping", "swapping"], ["configuring", "configuring"]];
  let phase = "preparing";
  for (const line of log || []) {
    for (const [mark, p] of marks) if (String(line).includes(mark)) phase = p;
  }
  return phase;
}

// ---- toast --------------------------------------------------------------

var qvToastTimer = null;
function toast(text) {
  const t = document.getElementById("toast");
  if (!t) return;
  t.textContent = text;
  t.hidden = false;
  qvSay(document.getElementById("toast-say"), text);
  clearTimeout(qvToastTimer);
  qvToastTimer = setTimeout(() => { t.hidden = true; }, 4000);
}

// ---- API client ---------------------------------------------------------

function apiAt(server) {
  return server ? "/s/" + encodeURIComponent(server) + "/api/v1" : API_BASE + "/api/v1";
}

var qvLeaving = false;
async function api(path, options, server) {
  const opts = Object.assign({}, options || {});
  opts.headers = Object.assign({ "Content-Type": "application/json", "X-QV": "1" }, opts.headers || {});
  if (opts.body !== undefined && typeof opts.body !== "string") opts.body = JSON.stringify(opts.body);
  const r = await qvFetchJSON(apiAt(server) + path, opts);
  const body = r.body;
  if (r.status === 401 && CONSOLE_SRV !== undefined) {
    // The console session has ended: its login page takes over, once (a
    // second replace would abort the first navigation). No error is shown
    // meanwhile; should the page stay, the call fails after the usual time
    // limit so that no loop waits for it for good.
    if (!qvLeaving) { qvLeaving = true; location.replace("/"); }
    return new Promise((resolve, reject) => setTimeout(() => reject(new Error("timed out")), QV_REQUEST_MS));
  }
  if (r.status < 200 || r.status > 299) {
    const err = new Error(body && typeof body.error === "string" && body.error ? body.error : "HTTP " + r.status);
    err.status = r.status;
    err.code = body ? body.code : undefined;
    err.body = body;
    throw err;
  }
  return body;
}

// ---- views ----------------------------------------------------------------

// View scripts register what they draw from the snapshot and their charts;
// one view's error never stops another's drawing.
var qvViews = [];
function qvView(v) { qvViews.push(v); }
function qvEach(member) {
  for (const v of qvViews) {
    if (typeof v[member] !== "function") continue;
    try { v[member](); } catch (e) { console.warn("view " + (v.name || "?") + ": " + e); }
  }
}
function render() {
  try { qvHeaderLine(); } catch (e) { console.warn("header: " + e); }
  qvEach("render");
}
function drawCharts() { qvEach("charts"); }

// The chosen replication link of this node.
function curLink() {
  const links = (snap && snap.links) || [];
  return links.find((l) => l.master + ">" + l.replica === pairId) || links[0] || null;
}

// ---- snapshot polling ---------------------------------------------------

function qvRoleText(role) {
  if (role === "standalone") return T("not replicating");
  if (role === "master") return T("master");
  if (role === "replica") return T("replica");
  return role || "";
}

function qvHeaderLine() {
  if (!snap || !snap.node) return;
  const n = snap.node;
  const os = n.host && n.host.os ? ", " + n.host.os : "";
  const mdb = n.mariadb_version ? String(n.mariadb_version).split("-")[0] : "?";
  const text = T("{name}, {role}{os}, MariaDB {mdb}, agent {ver} up {up}",
    { name: n.name, role: qvRoleText(snap.role), os: os, mdb: mdb, ver: n.version, up: uptime(n.started_at) });
  const line = document.getElementById("node-line");
  line.textContent = text;
  line.title = text;
}

function qvSnapshotFailed(err) {
  const dot = document.getElementById("verdict-dot");
  const text = document.getElementById("verdict");
  if (dot) dot.className = "dot crit";
  if (text) text.textContent = T("Cannot reach the Quorvantis agent: {err}", { err: err.message });
}

var qvNewestT = null;

// Appends the samples newer than the newest one and drops those older than an hour.
function qvAddSamples(history, now) {
  for (const h of Array.isArray(history) ? history : []) {
    if (!h || typeof h.t !== "number") continue;
    if (qvNewestT !== null && h.t <= qvNewestT) continue;
    samples.push(h);
    qvNewestT = h.t;
  }
  const oldest = now - HOUR_MS;
  let drop = 0;
  while (drop < samples.length && samples[drop].t < oldest) drop++;
  if (drop) samples.splice(0, drop);
}

// Polls overlap when an answer takes longer than the interval: an answer
// older than one already drawn is dropped.
var qvPollSeq = 0, qvPollDrawn = 0;
async function qvPoll() {
  const seq = ++qvPollSeq;
  try {
    const q = qvNewestT === null ? "" : "?since=" + encodeURIComponent(qvNewestT);
    const s = await api("/dashboard" + q);
    if (seq < qvPollDrawn) return;
    qvPollDrawn = seq;
    if (!s || typeof s !== "object") throw new Error(T("empty answer"));
    snap = s;
    qvAddSamples(s.history, Date.now());
    render();
  } catch (e) {
    if (seq < qvPollDrawn) return;
    qvPollDrawn = seq;
    qvSnapshotFailed(e);
  }
}

// ---- about record and footer --------------------------------------------

async function qvLoadAbout() {
  try {
    const r = await qvFetchJSON(apiAt() + "/about");
    if (!r.ok) return;
    const a = r.body;
    if (!a || typeof a !== "object") return;
    qvAbout = a;
    if (a.product && a.publisher) $("#foot-byline").textContent = T("{product} by {publisher}", { product: a.product, publisher: a.publisher });
    if (a.website && /^https?:\/\//i.test(a.website)) {
      const site = $("#foot-site");
      site.href = a.website;
      site.textContent = a.website.replace(/^https?:\/\//i, "");
    }
    $("#foot-ver").textContent = T("{node} · agent {version}", { node: a.node, version: a.version });
    if (a.product) document.title = a.product;
    window.dispatchEvent(new Event("qv-about"));
  } catch (e) {
    // The footer keeps its defaults.
  }
}

// ---- theme --------------------------------------------------------------

function qvApplyStoredTheme() {
  const t = qvStoreGet("qv-theme");
  if (t === "light" || t === "dark") document.documentElement.setAttribute("data-theme", t);
}
function qvIsDark() {
  const t = document.documentElement.getAttribute("data-theme");
  if (t) return t === "dark";
  return window.matchMedia("(prefers-color-scheme: dark)").matches;
}
function qvToggleTheme() {
  const next = qvIsDark() ? "light" : "dark";
  document.documentElement.setAttribute("data-theme", next);
  qvStoreSet("qv-theme", next);
}

// ---- tabs ---------------------------------------------------------------

// Tabs whose content has no first-level heading of its own are named by a
// heading that only assistive technology sees; the others keep theirs.
var QV_VIEW_TITLES = { files: "Files", switch: "Roles", network: "Network", advisor: "Advisor", settings: "Settings" };
function qvViewTitle(t) {
  const h = document.getElementById("view-title");
  if (!h) return;
  let text = "";
  if (QV_VIEW_TITLES[t]) text = T(QV_VIEW_TITLES[t]);
  else if (t === "pair" && pairId) text = pairId.split(">").join(" → ");
  h.textContent = text;
  h.hidden = !text;
}

function setTab(t) {
  document.body.setAttribute("data-tab", t);
  qvViewTitle(t);
  const want = t === "pair" || t === "remote" ? "pairs" : t;
  for (const a of document.querySelectorAll("#ztabs a[data-tab]")) {
    if (a.getAttribute("data-tab") === want) a.setAttribute("aria-current", "page");
    else a.removeAttribute("aria-current");
  }
  setTimeout(() => {
    window.dispatchEvent(new Event("resize"));
    window.dispatchEvent(new CustomEvent("qv-tab", { detail: t }));
  }, 0);
}

// ==== pair view: hero, errant notice, charts, sample table, strip ========
// Drawn from the snapshot and the sample buffer on every poll.

// Per domain the highest sequence number of a GTID position list.
function parsePos(list) {
  const out = new Map();
  for (const part of String(list || "").split(",")) {
    const f = part.trim().split("-");
    if (f.length !== 3 || !/^\d+$/.test(f[2])) continue;
    const n = Number(f[2]);
    if (!out.has(f[0]) || n > out.get(f[0])) out.set(f[0], n);
  }
  return out;
}

// A position as people read it: the transaction number, per stream when
// there are several and none is preferred.
function txNumber(list, domain) {
  const m = parsePos(list);
  if (!m.size) return T("No transactions yet");
  if (m.size === 1 || (domain !== null && domain !== undefined && m.has(domain))) {
    const n = m.has(domain) ? m.get(domain) : m.values().next().value;
    return T("Transaction no. {n}", { n: fmtInt(n) });
  }
  return [...m].map(([d, n]) => T("no. {n} (stream {d})", { n: fmtInt(n), d: d }).replace(/ /g, "\u00a0")).join(", ");
}

// The master's only domain, used for both ends.
function qvPrefDomain(l) {
  const m = parsePos(l.master_pos);
  return m.size === 1 ? m.keys().next().value : null;
}

function qvLinkOther(l) { return l.local === "master" ? l.replica : l.master; }
function qvKnown(v) { return v !== null && v !== undefined && !(typeof v === "number" && isNaN(v)); }
function qvNewest() { return samples.length ? samples[samples.length - 1] : null; }

// What the link's state is, in one word and one sentence; the first match wins.
function linkState(l) {
  if (!l) return { state: "none", text: "" };
  if (l.reconnecting) return { state: "warn", text: T("Reconnecting to {name}", { name: l.master }) };
  if (l.last_error) return { state: "crit", text: T("Replication stopped with an error") };
  if (!l.io_running && !l.sql_running) return { state: "crit", text: T("Both replication threads are not running") };
  if (!l.io_running) return { state: "crit", text: T("The IO thread is not running") };
  if (!l.sql_running) return { state: "crit", text: T("The SQL thread is not running") };
  if (!qvKnown(l.behind)) return { state: "unknown", text: T("Cannot reach {name}: position unknown", { name: qvLinkOther(l) }) };
  if (l.behind === 0 && l.errant_count) return { state: "warn", text: T("In sync, but the replica has writes of its own") };
  if (l.behind === 0) return { state: "good", text: T("In sync") };
  return { state: "warn", text: Tn(l.behind, "Catching up: {n} transaction to apply", "Catching up: {n} transactions to apply") };
}

// What the state means if the master failed now.
function qvMeaning(l, state) {
  const a = { master: l.master, replica: l.replica, other: qvLinkOther(l) };
  if (state === "unknown" || (state !== "crit" && !qvKnown(l.behind)))
    return T("{other} does not answer, so how much {replica} is missing cannot be measured right now. Replication itself may still be running.", a);
  if (state === "crit")
    return T("{replica} is not receiving or not applying changes. Until this is fixed the gap grows with every write on {master}.", a);
  if (l.behind === 0)
    return T("{replica} has every transaction {master} has written. If {master} failed now, no data would be lost.", a);
  const s = qvNewest();
  let eta = "";
  if (s && s.apply_tps > 0 && qvKnown(s.write_tps) && s.apply_tps > s.write_tps)
    eta = T(", catching up at about {rate} per second", { rate: fmtRate(s.apply_tps - s.write_tps) });
  return Tn(l.behind, "If {master} failed now, the last transaction would be missing on {replica}{eta}.",
    "If {master} failed now, the last {n} transactions would be missing on {replica}{eta}.",
    { master: l.master, replica: l.replica, eta: eta });
}

var QV_DOT = { good: "good", warn: "warn", crit: "crit", unknown: "unknown", none: "unknown" };

// ---- hero -----------------------------------------------------------------

var hero = { built: false, wireW: 0 };

function qvEnd(side) {
  return el("div", { class: "end end-" + side },
    el("div", { class: "end-name" }), el("div", { class: "end-role muted" }),
    el("div", { class: "end-tx mono" }), el("div", { class: "end-rate muted" }));
}

function qvBuildHero() {
  const box = document.getElementById("hero");
  box.append(
    el("p", { id: "meaning", class: "meaning" }),
    el("div", { id: "hero-empty", class: "hero-empty", hidden: true },
      el("p", { text: T("This node is not replicating yet. The setup guide pairs it with another server, checks both MariaDB servers and copies the data.") }),
      el("button", { type: "button", class: "btn primary", text: T("Set up replication"), onclick: qvOpenSetup })),
    el("div", { id: "hero-pair", class: "hero-pair" },
      el("div", { class: "ends" }, qvEnd("m"),
        el("div", { class: "gapnum" }, el("div", { id: "behind-num", class: "behind-num" }), el("div", { id: "behind-unit", class: "muted" })),
        qvEnd("r")),
      el("div", { id: "wire-host", class: "wire-host" },
        sv("svg", { id: "wire", height: "120", role: "presentation", "aria-hidden": "true" },
          sv("path", { id: "wire-a", class: "seg" }), sv("path", { id: "wire-b", class: "seg" }),
          sv("circle", { cx: "10", cy: "74", r: "9", fill: "var(--s1)" }),
          sv("circle", { id: "wire-r", cy: "74", r: "8", fill: "none", stroke: "var(--s2)", "stroke-width": "3" }))),
      el("p", { class: "wire-sub muted" }, el("span", { id: "lag-line" }), el("span", { id: "rtt-line" }))),
    el("div", { id: "errant", class: "errant", hidden: true },
      el("p", { class: "errant-title" }), el("p", { class: "errant-text" }), el("pre", { class: "errant-log mono", hidden: true }),
      el("div", { class: "errant-act" })));
  hero.built = true;
}

// The setup guide's own button opens it.
function qvOpenSetup() {
  if (typeof openWizard === "function") { openWizard(1); return; }
  const b = document.getElementById("setup-btn");
  if (b) b.click();
}

function qvFillEnd(side, name, role, pos, domain, rate) {
  const box = document.querySelector("#hero .end-" + side);
  box.querySelector(".end-name").textContent = name;
  box.querySelector(".end-role").textContent = role;
  const tx = box.querySelector(".end-tx");
  tx.textContent = txNumber(pos, domain);
  tx.title = T("GTID {pos} (domain-server-number)", { pos: pos || T("none") });
  box.querySelector(".end-rate").textContent = rate;
}

function renderHero() {
  if (!hero.built) qvBuildHero();
  const l = curLink();
  const dot = document.getElementById("verdict-dot"), verdict = document.getElementById("verdict");
  const box = document.getElementById("hero");
  document.getElementById("hero-pair").hidden = !l;
  if (!l) {
    dot.className = "dot unknown";
    box.setAttribute("data-state", "none");
    const rollback = document.body.getAttribute("data-rollback") === "1";
    const paired = snap && Array.isArray(snap.peers) && snap.peers.length > 0;
    document.getElementById("hero-empty").hidden = rollback;
    if (rollback) {
      verdict.textContent = T("Production is being put back to an earlier moment");
      $("#meaning").textContent = T("This node gets the earlier data from its replica and continues by itself.");
    } else {
      verdict.textContent = paired ? T("Paired, not replicating yet") : T("Not paired with another node yet");
      $("#meaning").textContent = paired ? T("Seed a replica below to start protecting this data.") : T("Pair this node with another Quorvantis agent below.");
    }
    return;
  }
  document.getElementById("hero-empty").hidden = true;
  const st = linkState(l);
  dot.className = "dot " + QV_DOT[st.state];
  box.setAttribute("data-state", st.state);
  const rel = l.local === "replica" ? T("This node replicates from {name}", { name: l.master })
                                    : T("{name} replicates from this node", { name: l.replica });
  verdict.textContent = st.text + ". " + rel + ".";
  $("#meaning").textContent = qvMeaning(l, st.state);
  const s = qvNewest(), dom = qvPrefDomain(l);
  qvFillEnd("m", l.master, l.local === "master" ? T("Master, this node") : T("Master"), l.master_pos, dom,
    s && qvKnown(s.write_tps) ? T("{rate} new per second", { rate: fmtRate(s.write_tps) }) : "");
  qvFillEnd("r", l.replica, l.local === "replica" ? T("Replica, this node") : T("Replica"), l.replica_pos, dom,
    s && qvKnown(s.apply_tps) ? T("{rate} applied per second", { rate: fmtRate(s.apply_tps) }) : "");
  const known = qvKnown(l.behind);
  $("#behind-num").textContent = known ? fmtInt(l.behind) : "?";
  $("#behind-unit").textContent = Tn(known ? l.behind : 2, "transaction behind", "transactions behind");
  $("#lag-line").textContent = qvKnown(l.lag_seconds) ? T("Seconds behind: {n}", { n: fmtInt(l.lag_seconds) }) : T("Seconds behind: unknown");
  $("#rtt-line").textContent = l.peer_online ? T("Tunnel round trip: {ms}", { ms: fmtMs(l.rtt_ms) }) : T("Tunnel: no answer");
  drawWire(l, st.state);
}

// The wire between master and replica, with a gap that grows with the
// logarithm of the backlog.
function wireGap(behind, w) {
  if (!qvKnown(behind) || behind <= 0) return 0;
  return Math.min(0.6 * w, 24 + 70 * Math.log10(behind + 1));
}

function drawWire(l, state) {
  const host = document.getElementById("wire-host");
  const w = Math.max(280, qvBoxSize(host).w);
  const svg = document.getElementById("wire");
  svg.setAttribute("width", String(w));
  svg.setAttribute("viewBox", "0 0 " + w + " 120");
  document.getElementById("wire-r").setAttribute("cx", String(w - 10));
  const gap = wireGap(l.behind, w);
  const mid = w / 2;
  const segs = [[24, mid - gap / 2], [mid + gap / 2, w - 24]];
  const stroke = state === "unknown" ? "var(--unknown)" : state === "crit" ? "var(--crit)" : "var(--ink)";
  ["wire-a", "wire-b"].forEach((id, i) => {
    const p = document.getElementById(id);
    const d = "M" + segs[i][0].toFixed(1) + " 74H" + segs[i][1].toFixed(1);
    p.setAttribute("d", d);
    // The CSS form animates where the engine supports it.
    p.style.d = 'path("' + d + '")';
    p.setAttribute("stroke", stroke);
    if (state === "unknown") p.setAttribute("stroke-dasharray", "2 9");
    else p.removeAttribute("stroke-dasharray");
  });
}

// ---- errant writes notice ---------------------------------------------------

var errantAct = { master: null };

function renderErrant() {
  if (!hero.built) return;
  const box = document.getElementById("errant");
  const l = curLink();
  if (!l || !l.errant_count) { box.hidden = true; return; }
  const g = (snap && snap.guard) || {};
  box.hidden = false;
  box.className = "errant " + (g.harmless === false ? "crit" : "warn");
  box.querySelector(".errant-title").textContent = Tn(l.errant_count, "{replica} wrote {n} transaction of its own ({gtid})",
    "{replica} wrote {n} transactions of its own ({gtid})", { replica: l.replica, gtid: l.errant || "" });
  let extra = "";
  const onReplica = l.local === "replica";
  const selfRemoves = g.harmless === true && !g.blocked;
  if (onReplica && g.errant_count) {
    const why = g.blocked_msg ? Tm(g.blocked_msg, g.blocked || "") : g.blocked || "";
    if (selfRemoves) extra = T("They are automatic TRUNCATEs of MEMORY tables after a restart; the replica guard removes them within a minute.");
    else if (g.harmless === true) extra = T("They are automatic TRUNCATEs of MEMORY tables and harmless, but were kept because {why}.", { why: why });
    else extra = T("They were not removed because {why}.", { why: why || T("they change real data") });
  } else if (!onReplica) {
    extra = T("Open the dashboard on {name} for details.", { name: l.replica });
  }
  const text = T("A replica should only contain what came from the master. Writes of its own make a later switchover unsafe.");
  box.querySelector(".errant-text").textContent = extra ? text + " " + extra : text;
  const log = box.querySelector(".errant-log");
  const events = onReplica && Array.isArray(g.events) ? g.events : [];
  log.hidden = !events.length;
  log.textContent = events.map((e) => (e.gtid || "") + "  " + (Array.isArray(e.statements) ? e.statements.join("; ") : "")).join("\n");
  const act = box.querySelector(".errant-act");
  if (!onReplica || selfRemoves) {
    act.replaceChildren();
    errantAct.master = null;
    return;
  }
  // Rebuilt only for another master, so that an armed button survives polling.
  if (errantAct.master !== l.master) {
    errantAct.master = l.master;
    act.replaceChildren(qvCopyAgainRow(l.master, l.replica));
  }
}

// "Copy again" needs two clicks: the first says what happens, the second does it.
function qvCopyAgainRow(master, replica) {
  let armed = false;
  const warn = el("p", { class: "muted", hidden: true,
    text: T("The data on {replica} is replaced with a fresh copy of {master}. The current data directory is kept next to the new one. {master} keeps working.", { replica: replica, master: master }) });
  const result = el("p", { class: "act-result", role: "status", hidden: true });
  const btn = el("button", { type: "button", class: "btn", text: T("Copy again from {name}", { name: master }) });
  btn.addEventListener("click", async () => {
    if (!armed) {
      armed = true;
      btn.textContent = T("Yes, replace this replica's data");
      btn.classList.add("primary");
      warn.hidden = false;
      return;
    }
    btn.disabled = true;
    result.hidden = true;
    try {
      await api("/replication/seed", { method: "POST", body: { peer: master, replace_local_data: true } });
      result.className = "act-result";
      result.textContent = T("The copy has started. This page shows the pair again when it is done.");
    } catch (e) {
      result.className = "act-result err";
      result.textContent = e.message;
      btn.disabled = false;
    }
    result.hidden = false;
  });
  return el("div", { class: "act-row" }, btn, warn, result);
}

// ---- charts ---------------------------------------------------------------

// Sizes of the drawing hosts, kept by a resize observer so that a redraw
// never forces a layout of the page it is changing; a changed width redraws.
var qvSizes = new WeakMap();
var qvSizeWatch = typeof ResizeObserver === "function" ? new ResizeObserver((entries) => {
  let changed = false;
  for (const e of entries) {
    const w = Math.round(e.contentRect.width), h = Math.round(e.contentRect.height);
    const old = qvSizes.get(e.target);
    if (!old || old.w !== w) changed = true;
    qvSizes.set(e.target, { w: w, h: h });
  }
  if (changed && snap) { qvEach("hero"); drawCharts(); }
}) : null;

function qvBoxSize(host) {
  let size = qvSizes.get(host);
  if (!size) {
    size = { w: Math.round(host.clientWidth), h: Math.round(host.clientHeight) };
    if (qvSizeWatch) { qvSizes.set(host, size); qvSizeWatch.observe(host); }
  }
  return size;
}

var QV_MIN_WINDOW = 5 * 60000;
// Samples further apart than this are not joined by a line.
var QV_SAMPLE_GAP_MS = 10000;

function qvBuildCharts() {
  const box = document.getElementById("charts");
  if (box.firstChild) return;
  const fig = (id, title, caption, legend) => el("figure", { class: "chart panel" },
    el("h3", { text: title }), el("p", { class: "muted cap", text: caption }), legend,
    el("div", { id: id, class: "plot" }));
  box.append(el("div", { class: "chart-row" },
    fig("chart-behind", T("Transactions behind"), T("Counted from GTID positions on both nodes, so host clocks do not matter.")),
    fig("chart-tps", T("Throughput"),
      T("Transactions per second written on the master and applied on the replica. Peaks can differ because the two servers are measured a moment apart and a replica applies a backlog in one go, but both add up over time."),
      el("p", { class: "legend" },
        el("span", { class: "key s1" }), T("Written"), " ", el("span", { class: "key s2" }), T("Applied")))),
  el("details", { id: "samples-box", class: "panel samples", ontoggle: renderSampleTable },
    el("summary", { text: T("Show the last 30 samples as a table") }), el("div", { id: "samples-table" })));
}

function drawPairCharts() {
  qvBuildCharts();
  if (document.body.getAttribute("data-tab") !== "pair") return;
  lineChart(document.getElementById("chart-behind"),
    [{ name: T("Behind"), key: "behind", color: "var(--s1)" }],
    { unit: T("behind"), fmt: (v) => fmtInt(Math.round(v)) });
  lineChart(document.getElementById("chart-tps"),
    [{ name: T("Written"), key: "write_tps", color: "var(--s1)" }, { name: T("Applied"), key: "apply_tps", color: "var(--s2)" }],
    { unit: T("per second"), fmt: fmtRate });
}

var QV_AXIS_CLOCK = null;

// One hand-drawn line chart of the sample buffer: a line per series, an
// unknown sample breaks its line; a pointer shows the nearest sample.
function lineChart(host, series, opts) {
  const size = qvBoxSize(host);
  const w = size.w || 500, h = size.h || 210;
  const narrow = w < 520;
  const m = { l: 44, t: 8, b: 24, r: narrow ? 16 : 64 };
  const pw = Math.max(1, w - m.l - m.r), ph = Math.max(1, h - m.t - m.b);
  const now = Date.now();
  const span = Math.min(HOUR_MS, Math.max(QV_MIN_WINDOW, samples.length ? now - samples[0].t : 0));
  const t0 = now - span;
  let max = 0, any = false;
  for (const s of samples) for (const se of series) {
    const v = s[se.key];
    if (qvKnown(v)) { any = true; if (v > max) max = v; }
  }
  const top = niceMax(max);
  const x = (t) => m.l + ((t - t0) / span) * pw;
  const y = (v) => m.t + ph - (v / top) * ph;
  const svg = sv("svg", { class: "lc", width: String(w), height: String(h), viewBox: "0 0 " + w + " " + h, role: "img",
    "aria-label": T("{series}, last {n} minutes", { series: series.map((s) => s.name).join(" / "), n: Math.round(span / 60000) }) });
  for (const f of [0, 0.5, 1]) {
    const yy = (m.t + ph - f * ph).toFixed(1);
    svg.append(sv("line", { class: f ? "grid" : "base", x1: String(m.l), x2: String(m.l + pw), y1: yy, y2: yy }),
      sv("text", { class: "ylab", x: String(m.l - 6), y: yy, dy: "0.32em", "text-anchor": "end", text: opts.fmt(top * f) }));
  }
  const nt = narrow ? 3 : 5;
  for (let i = 0; i < nt; i++) {
    const t = t0 + (span * i) / (nt - 1);
    svg.append(sv("text", { class: "xlab", x: x(t).toFixed(1), y: String(h - 6),
      "text-anchor": i === 0 ? "start" : i === nt - 1 ? "end" : "middle", text: i === nt - 1 ? T("now") : clock(t) }));
  }
  // What a sighted reader takes from the chart, in words: each series' last
  // value and its highest of the window with the time.
  const said = el("p", { class: "vh", id: host.id + "-said", text: qvChartWords(series, opts, t0) });
  svg.setAttribute("aria-describedby", said.id);
  host.replaceChildren(svg, said);
  if (!any) {
    svg.append(sv("text", { class: "wait", x: (m.l + pw / 2).toFixed(1), y: (m.t + ph / 2).toFixed(1), "text-anchor": "middle", text: T("Waiting for data") }));
    return;
  }
  const ends = [];
  for (const se of series) {
    const last = qvLastKnown(se.key);
    svg.append(sv("path", { class: "series", d: qvSeriesPath(se.key, x, y), fill: "none", stroke: se.color, "stroke-width": "1.8", "stroke-linejoin": "round" }));
    if (last) ends.push({ se: se, x: x(last.t) + 8, y: y(last[se.key]) });
  }
  if (series.length > 1 && !narrow) {
    for (const e of ends) e.y = Math.min(e.y, m.t + ph - 2);
    ends.sort((a, b) => b.y - a.y);
    for (let i = 1; i < ends.length; i++) ends[i].y = Math.min(ends[i].y, ends[i - 1].y - 14);
    for (const e of ends) svg.append(sv("text", { class: "endlab", x: e.x.toFixed(1), y: e.y.toFixed(1), dy: "0.32em", fill: e.se.color, text: e.se.name }));
  }
  qvChartPointer(host, svg, series, opts, { m: m, pw: pw, ph: ph, w: w, x: x, y: y, t0: t0, span: span });
}

function qvChartWords(series, opts, t0) {
  return series.map((se) => {
    const last = qvLastKnown(se.key);
    if (!last) return T("{name}: no samples yet.", { name: se.name });
    let peak = last;
    for (const s of samples) if (s.t >= t0 && qvKnown(s[se.key]) && s[se.key] > peak[se.key]) peak = s;
    return T("{name}: now {now}, highest {peak} at {time}.", { name: se.name, now: opts.fmt(last[se.key]), peak: opts.fmt(peak[se.key]), time: clock(peak.t) });
  }).join(" ");
}

function qvLastKnown(key) {
  for (let i = samples.length - 1; i >= 0; i--) if (qvKnown(samples[i][key])) return samples[i];
  return null;
}

// The line of one series: an unknown sample or a gap in time breaks it.
// Samples that fall on one pixel column draw only the first, lowest,
// highest and last of them, in the order they came: an hour costs a few
// hundred points and no spike is lost.
function qvSeriesPath(key, x, y) {
  let d = "", run = false, prevT = null, col = null, first = -1, lo = -1, hi = -1, last = -1;
  const f1 = (v) => Math.round(v * 10) / 10;
  const flush = () => {
    if (first < 0) return;
    const order = [first, lo, hi, last].sort((a, b) => a - b);
    for (let k = 0; k < 4; k++) {
      const i = order[k];
      if (k > 0 && i === order[k - 1]) continue;
      d += (run ? "L" : "M") + f1(x(samples[i].t)) + " " + f1(y(samples[i][key]));
      run = true;
    }
    first = -1;
  };
  for (let i = 0; i < samples.length; i++) {
    const s = samples[i], v = s[key];
    if (!qvKnown(v)) { flush(); run = false; prevT = null; continue; }
    if (prevT !== null && s.t - prevT > QV_SAMPLE_GAP_MS) { flush(); run = false; }
    const c = Math.round(x(s.t));
    if (first >= 0 && c !== col) flush();
    if (first < 0) { col = c; first = lo = hi = last = i; }
    else {
      if (v < samples[lo][key]) lo = i;
      if (v > samples[hi][key]) hi = i;
      last = i;
    }
    prevT = s.t;
  }
  flush();
  return d;
}

function qvNearestSample(t) {
  let lo = 0, hi = samples.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (samples[mid].t < t) lo = mid; else hi = mid;
  }
  return Math.abs(samples[lo].t - t) <= Math.abs(samples[hi].t - t) ? samples[lo] : samples[hi];
}

function qvChartPointer(host, svg, series, opts, g) {
  const cursor = sv("g", { class: "cursor", visibility: "hidden" });
  const tip = el("div", { class: "tip", hidden: true });
  const area = sv("rect", { class: "hit", x: String(g.m.l), y: String(g.m.t), width: String(g.pw), height: String(g.ph), fill: "transparent" });
  svg.append(cursor, area);
  host.append(tip);
  const show = (clientX) => {
    if (!samples.length) return;
    const r = svg.getBoundingClientRect();
    const t = g.t0 + ((clientX - r.left - g.m.l) / g.pw) * g.span;
    const s = qvNearestSample(t);
    const sx = g.x(s.t);
    cursor.replaceChildren(sv("line", { x1: sx.toFixed(1), x2: sx.toFixed(1), y1: String(g.m.t), y2: String(g.m.t + g.ph), stroke: "var(--muted)" }));
    const rows = [el("div", { class: "tip-t", text: clockS(s.t) })];
    for (const se of series) {
      const v = s[se.key];
      if (qvKnown(v)) cursor.append(sv("circle", { cx: sx.toFixed(1), cy: g.y(v).toFixed(1), r: "4.5", fill: se.color }));
      rows.push(el("div", null, series.length > 1 ? se.name + ": " : "",
        el("b", { text: qvKnown(v) ? opts.fmt(v) : T("unknown") }), " " + opts.unit));
    }
    cursor.setAttribute("visibility", "visible");
    tip.replaceChildren(...rows);
    tip.hidden = false;
    tip.style.left = Math.min(Math.max(sx, 70), g.w - 70).toFixed(1) + "px";
    tip.style.top = (g.m.t + 10) + "px";
  };
  // The pointer stays where it is while the chart is redrawn under it.
  area.addEventListener("mousemove", (ev) => { host.qvPointerX = ev.clientX; show(ev.clientX); });
  area.addEventListener("mouseleave", () => { host.qvPointerX = null; cursor.setAttribute("visibility", "hidden"); tip.hidden = true; });
  if (typeof host.qvPointerX === "number") show(host.qvPointerX);
}

// ---- sample table (built only while open) ---------------------------------

function renderSampleTable() {
  const box = document.getElementById("samples-box");
  if (!box || !box.open) return;
  const rows = samples.slice(-30).reverse().map((s) => el("tr", null,
    el("td", { text: clockS(s.t) }),
    el("td", { text: qvKnown(s.behind) ? fmtInt(Math.round(s.behind)) : "?" }),
    el("td", { text: qvKnown(s.lag_s) ? String(s.lag_s) : "?" }),
    el("td", { text: fmtRate(qvKnown(s.write_tps) ? s.write_tps : null) }),
    el("td", { text: fmtRate(qvKnown(s.apply_tps) ? s.apply_tps : null) }),
    el("td", { text: qvKnown(s.rtt_ms) ? Number(s.rtt_ms).toFixed(1) : "?" })));
  document.getElementById("samples-table").replaceChildren(el("table", { class: "tbl num" },
    el("thead", null, el("tr", null, el("th", { text: T("Time") }), el("th", { text: T("Behind") }), el("th", { text: T("Seconds behind") }),
      el("th", { text: T("Written/s") }), el("th", { text: T("Applied/s") }), el("th", { text: T("Tunnel ms") }))),
    el("tbody", null, ...rows)));
}

// ---- strip: "Also on this server" ------------------------------------------

var QV_PILLS = [["files", "#/files"], ["config", "#/advisor"], ["compress", "#/advisor"], ["history", "#/history"]];

function qvBuildStrip() {
  const strip = document.getElementById("strip");
  if (strip.firstChild) return;
  strip.append(el("span", { class: "strip-t muted", text: T("Also on this server") }),
    ...QV_PILLS.map(([name, href]) => el("a", { id: "pill-" + name, class: "pill", href: href, hidden: true },
      el("span", { class: "dot" }), el("span", { class: "pill-t" }))));
  strip.hidden = true;
}

// Fills a pill of the strip ("files", "config", "compress", "history"):
// text null hides it; state "bad", "warn", "idle" or anything else for good.
function qvPill(name, text, state, title) {
  qvBuildStrip();
  const p = document.getElementById("pill-" + name);
  if (!p) return;
  p.hidden = text === null || text === undefined || text === "";
  p.querySelector(".pill-t").textContent = text || "";
  if (state === "bad" || state === "warn" || state === "idle") p.setAttribute("data-s", state);
  else p.removeAttribute("data-s");
  if (title) p.title = title; else p.removeAttribute("title");
  document.getElementById("strip").hidden = !document.querySelector("#strip .pill:not([hidden])");
}

// The configuration pill follows the check's summary (#pf-sum with
// data-ready "1" or "0" and data-short), hidden until it has one.
function qvConfigPill() {
  const sum = document.getElementById("pf-sum");
  const ready = sum ? sum.getAttribute("data-ready") : null;
  if (ready !== "1" && ready !== "0") { qvPill("config", null); return; }
  const text = ready === "1" ? sum.getAttribute("data-short") || sum.textContent : sum.textContent;
  qvPill("config", T("MariaDB configuration") + ": " + text, ready === "1" ? "" : "bad");
}

qvView({
  name: "pair",
  render() {
    renderHero();
    renderErrant();
    qvBuildStrip();
    drawPairCharts();
    renderSampleTable();
  },
  charts() { drawPairCharts(); },
  hero() { if (curLink()) drawWire(curLink(), linkState(curLink()).state); },
});


// ==== Roles tab: replication facts, replica guard, seeding =================

function qvDl(dl, rows) {
  dl.replaceChildren(...rows.flatMap(([k, v, cls]) => [el("dt", { text: k }), el("dd", { class: cls || null, text: v })]));
}

function renderFacts() {
  const facts = document.getElementById("facts"), tech = document.getElementById("tech");
  if (!facts || !snap) return;
  const l = curLink(), n = snap.node || {};
  const rows = [], det = [];
  if (l) {
    const dom = qvPrefDomain(l);
    rows.push([T("Receiving from {name}", { name: l.master }), l.io_running ? T("Connected") : T("Not connected"), l.io_running ? "good" : "bad"]);
    rows.push([T("Applying on {name}", { name: l.replica }), l.sql_running ? T("Running") : T("Stopped"), l.sql_running ? "good" : "bad"]);
    rows.push([T("Missing on the replica"), !qvKnown(l.behind) ? T("Unknown") : l.behind === 0 ? T("Nothing")
      : Tn(l.behind, "{n} transaction", "{n} transactions")]);
    rows.push([T("Delay"), !qvKnown(l.lag_seconds) ? T("Unknown") : l.lag_seconds === 0 ? T("Under a second")
      : T("{n} s behind", { n: fmtInt(l.lag_seconds) })]);
    rows.push([T("Last on {name}", { name: l.master }), txNumber(l.master_pos, dom)]);
    rows.push([T("Last on {name}", { name: l.replica }), txNumber(l.replica_pos, dom)]);
    if (l.io_state) det.push([T("IO thread state"), l.io_state]);
    det.push([T("Master GTID"), l.master_pos || T("empty")], [T("Replica GTID"), l.replica_pos || T("empty")]);
  }
  rows.push([T("This node accepts writes"), n.read_only ? T("No (read only)") : T("Yes")]);
  det.push([T("This node's server_id"), qvKnown(n.server_id) ? String(n.server_id) : "?"]);
  det.push([T("This node's binlog GTID"), n.gtid_binlog_pos || T("empty")]);
  if (n.gtid_slave_pos) det.push([T("This node's applied GTID"), n.gtid_slave_pos]);
  det.push([T("Tunnel address"), n.tunnel_ip || "?"]);
  qvDl(facts, rows);
  if (!tech.firstChild) tech.append(el("details", { class: "tech" }, el("summary", { text: T("Technical details") }), el("dl", { class: "facts mono-dd" })));
  qvDl(tech.querySelector("dl"), det);
  const errBox = document.getElementById("repl-error");
  errBox.hidden = !(l && l.last_error);
  errBox.replaceChildren(l && l.last_error ? el("p", { class: "err mono", text: l.last_error }) : "");
  if (!document.getElementById("repl-title")) {
    document.getElementById("repl").prepend(el("h2", { id: "repl-title", text: T("Replication") }));
  }
}

// A time field of the agent: Unix seconds, milliseconds or a time text.
function qvTimeMs(v) {
  if (typeof v === "number") return v < 1e12 ? v * 1000 : v;
  const ms = Date.parse(v || "");
  return isNaN(ms) ? null : ms;
}

function renderGuard() {
  const box = document.getElementById("guard-box");
  if (!box || !snap) return;
  const g = snap.guard || {};
  box.hidden = !g.is_replica;
  if (!g.is_replica) { box.replaceChildren(); return; }
  const actions = (Array.isArray(g.actions) ? g.actions : []).slice().reverse();
  const at = (v) => { const ms = qvTimeMs(v); return ms === null ? "?" : clock(ms); };
  const items = actions.length
    ? actions.map((a) => el("li", null, el("span", { class: "when mono", text: at(a.at) }), " ", el("span", { text: Tm(a.msg, a.text || "") })))
    : [el("li", null, el("span", { class: "when mono", text: at(g.checked_at) }), " ",
        el("span", { text: T("Nothing to do: the replica only contains what came from the master.") }))];
  box.replaceChildren(el("h3", { text: T("Replica guard") }),
    el("p", { class: "muted", text: T("Checks every minute that this replica only contains what came from the master.") }),
    el("ul", { class: "guard-log" }, ...items));
}

// ---- seeding --------------------------------------------------------------

var QV_SEED_PHASES = ["preparing", "streaming", "applying", "swapping", "configuring", "replicating"];
function qvSeedPhaseLabel(p) {
  switch (p) {
    case "preparing": return T("Prepare");
    case "streaming": return T("Copy snapshot");
    case "applying": return T("Apply redo log");
    case "swapping": return T("Swap data directory");
    case "configuring": return T("Start replication");
    default: return T("Replicating");
  }
}
var seedView = { built: false, names: "", timer: null, reading: false, job: null };

function qvSeedRunning(job) { return !!job && job.phase !== "replicating" && job.phase !== "failed"; }

function qvBuildSeed(box) {
  const sel = el("select", { id: "seed-peer", required: true });
  const check = el("input", { type: "checkbox", id: "seed-replace", required: true });
  const submit = el("button", { type: "submit", id: "seed-go", class: "btn primary" });
  const form = el("form", { id: "seed-form", class: "seed-form", onsubmit: qvSeedSubmit },
    el("label", { for: "seed-peer", text: T("Master") }), sel,
    el("label", { class: "check" }, check, " ", T("Replace this node's MariaDB data")), el("div", null, submit));
  box.append(el("h3", { text: T("Seed this node as a replica") }),
    el("p", { class: "muted", text: T("Copies a consistent snapshot of the master over the tunnel, swaps it in and starts replication from the snapshot's GTID. The current data directory is kept next to the new one.") }),
    form, el("ol", { id: "seed-phases", class: "phases", hidden: true }),
    el("div", { id: "seed-progress", class: "progress", hidden: true },
      el("div", { class: "bar", role: "progressbar", "aria-valuemin": "0", "aria-valuemax": "100", "aria-labelledby": "seed-progress-text" }, el("span")),
      el("p", { class: "muted", id: "seed-progress-text" })),
    el("pre", { id: "seed-log", class: "log mono", hidden: true }));
  seedView.built = true;
}

async function qvSeedSubmit(ev) {
  ev.preventDefault();
  const btn = document.getElementById("seed-go"), check = document.getElementById("seed-replace");
  const peer = document.getElementById("seed-peer").value;
  btn.disabled = true;
  try {
    await api("/replication/seed", { method: "POST", body: { peer: peer, replace_local_data: check.checked } });
    toast(T("Seeding from {name} started", { name: peer }));
    check.checked = false;
    clearTimeout(seedView.timer);
    seedView.timer = null;
    refreshSeed();
  } catch (e) {
    toast(T("Seeding did not start: {err}", { err: e.message }));
  }
  btn.disabled = false;
}

function renderSeed() {
  const box = document.getElementById("seed-box");
  if (!box || !snap) return;
  const names = (Array.isArray(snap.peers) ? snap.peers : []).map((p) => p.name);
  box.hidden = snap.role === "master" || !names.length;
  if (box.hidden) return;
  if (!seedView.built) qvBuildSeed(box);
  const key = names.join("\n");
  if (key !== seedView.names) {
    seedView.names = key;
    const sel = document.getElementById("seed-peer"), keep = sel.value;
    sel.replaceChildren(...names.map((n) => el("option", { value: n, text: n })));
    if (names.includes(keep)) sel.value = keep;
    else if (curLink()) sel.value = curLink().master;
  }
  document.getElementById("seed-go").textContent = snap.role === "replica" ? T("Seed again") : T("Start seeding");
  if (document.body.getAttribute("data-tab") === "switch" || qvSeedRunning(seedView.job)) refreshSeed();
  drawSeedJob();
}

// Reads the job; while it runs, again every second.
function refreshSeed() {
  if (seedView.timer || seedView.reading) return;
  seedView.reading = true;
  api("/replication/seed").then((j) => { seedView.job = j && typeof j === "object" ? j : null; },
    () => { seedView.job = null; }).then(() => {
    seedView.reading = false;
    try { drawSeedJob(); } finally {
      if (qvSeedRunning(seedView.job)) seedView.timer = setTimeout(() => { seedView.timer = null; refreshSeed(); }, qvPace(1000));
    }
  });
}

function drawSeedJob() {
  if (!seedView.built) return;
  const job = seedView.job;
  const phases = document.getElementById("seed-phases"), prog = document.getElementById("seed-progress"), log = document.getElementById("seed-log");
  document.getElementById("seed-form").hidden = qvSeedRunning(job);
  phases.hidden = log.hidden = !job;
  prog.hidden = !job || job.phase !== "streaming";
  if (!job) return;
  const order = QV_SEED_PHASES;
  const failed = job.phase === "failed";
  const at = order.indexOf(failed ? lastPhaseFromLog(job.log) : job.phase);
  phases.replaceChildren(...order.map((key, i) => {
    let mark = i < at ? "done" : i === at ? (failed ? "failed" : "now") : "";
    if (job.phase === "replicating") mark = i === order.length - 1 ? "done now" : "done";
    return el("li", { class: mark || null, "data-phase": key, text: qvSeedPhaseLabel(key) });
  }));
  if (!prog.hidden) {
    const exp = Number(job.expected_bytes) || 0, got = Number(job.received_bytes) || 0;
    const pct = exp > 0 ? Math.min(100, (got / exp) * 100) : 0;
    prog.querySelector(".bar span").style.width = pct.toFixed(1) + "%";
    prog.querySelector(".bar").setAttribute("aria-valuenow", String(Math.round(pct)));
    prog.querySelector("p").textContent = T("{got} of about {all}, {wire} over the network",
      { got: bytes(got), all: bytes(exp), wire: bytes(job.wire_bytes) });
  }
  const lines = (Array.isArray(job.log) ? job.log : []).map(String);
  if (job.error) lines.push(String(job.error));
  log.textContent = lines.join("\n");
}

qvView({ name: "roles", render() { renderFacts(); renderGuard(); renderSeed(); } });
window.addEventListener("qv-tab", (e) => { if (e.detail === "switch" && seedView.built) refreshSeed(); });


// ==== Network tab: tunnel and packet path, hosts, clocks, paired nodes ======

var QV_KINDS = { internet: "Internet", tunnel: "Quorvantis tunnel", tailscale: "Tailscale", vpn: "VPN",
  containers: "Containers", lan: "Local network", loopback: "Loopback", other: "Other" };
var QV_UTC_CLOCK = new Intl.DateTimeFormat(LOCALE, { hour: "2-digit", minute: "2-digit", hourCycle: "h23", timeZone: "UTC" });

function qvKindLabel(k) {
  switch (k) {
    case "internet": return T("Internet");
    case "tunnel": return T("Quorvantis tunnel");
    case "tailscale": return T("Tailscale");
    case "vpn": return T("VPN");
    case "containers": return T("Containers");
    case "lan": return T("Local network");
    case "loopback": return T("Loopback");
    case "other": return T("Other");
    default: return k || "";
  }
}

// "UTC+05:30", "UTC-02:30", "UTC+00:00".
function utcOffsetText(s) {
  const a = Math.abs(Math.round(s / 60));
  const p = (n) => String(n).padStart(2, "0");
  return "UTC" + (s < 0 ? "-" : "+") + p(Math.floor(a / 60)) + ":" + p(a % 60);
}

function qvZoneLabel(h) {
  const name = h.timezone || h.tz_abbr;
  return name ? name + " (" + utcOffsetText(h.utc_offset_s) + ")" : utcOffsetText(h.utc_offset_s);
}

// How far a clock is off: "within a second", "1.5 s ahead", "12 s behind".
function clockOffText(ms) {
  const a = Math.abs(ms);
  if (a < 1000) return T("within a second");
  const v = a / 1000 < 10 ? QV_NF1.format(a / 1000) : QV_NF.format(Math.round(a / 1000));
  return ms > 0 ? T("{v} s ahead", { v: v }) : T("{v} s behind", { v: v });
}

function qvHostClock(h) { return QV_UTC_CLOCK.format(new Date(Date.now() + h.utc_offset_s * 1000 + (h.clockOff || 0))); }

function qvIPv4(iface) {
  for (const a of (iface && Array.isArray(iface.addrs) ? iface.addrs : [])) {
    const m = /^(\d+\.\d+\.\d+\.\d+)\/\d+$/.exec(a);
    if (m) return m[1];
  }
  return "";
}

function qvHop(title, lines, cls) {
  return el("div", { class: "hop" + (cls ? " " + cls : "") }, el("b", { text: title }),
    ...lines.filter(Boolean).map(([text, kind]) => el("div", { class: kind === "note" ? "note-l muted" : "mono", text: text })));
}
function qvEdge(label, cls) {
  return el("div", { class: "edge" + (cls ? " " + cls : "") }, el("span", { class: "edge-l", text: label || "" }));
}

// The two hosts of the path: this node and the other end, the master left.
function qvNetHosts() {
  const me = snap.node || {};
  const l = curLink(), peers = Array.isArray(snap.peers) ? snap.peers : [];
  const otherName = l ? qvLinkOther(l) : peers[0] && peers[0].name;
  const peer = peers.find((p) => p.name === otherName);
  if (!me.network || !peer) return null;
  const st = peer.status || {};
  const self = { self: true, name: me.name, tunnel_ip: me.tunnel_ip, net: me.network, host: me.host || {}, mtz: me.mariadb_time_zone, clockOff: 0 };
  const other = { self: false, name: peer.name, tunnel_ip: peer.tunnel_ip || st.tunnel_ip, net: st.network, host: st.host || {},
    mtz: st.mariadb_time_zone, clockOff: peer.online && qvKnown(peer.clock_offset_ms) ? peer.clock_offset_ms : null };
  const left = l && l.master === other.name ? other : self;
  return { left: left, right: left === self ? other : self, self: self, other: other };
}

function qvBuildNet(net) {
  net.append(el("h2", { text: T("Network path") }),
    el("div", { id: "hops-tunnel", class: "hops" }), el("div", { id: "hops-wire", class: "hops" }),
    el("p", { id: "wire-stats", class: "wire-stats" }), el("p", { id: "time-note", class: "note warn", hidden: true }),
    el("div", { id: "hosts", class: "hosts" }));
}

function renderNet() {
  const net = document.getElementById("net");
  if (!net || !snap) return;
  if (!net.firstChild) qvBuildNet(net);
  const hs = qvNetHosts();
  net.hidden = !hs;
  if (!hs) return;
  const { left, right } = hs;
  const tunnelLine = (h) => [[((h.self ? h.net && h.net.tunnel_iface : h.net && h.net.tunnel_iface) || T("tunnel")) + "  " + (h.tunnel_ip || "?")]];
  document.getElementById("hops-tunnel").replaceChildren(qvHop(left.name, tunnelLine(left)),
    qvEdge(T("encrypted tunnel: control plane, heartbeat, MariaDB 3306"), "tunnel"), qvHop(right.name, tunnelLine(right)));
  const wire = document.getElementById("hops-wire"), stats = document.getElementById("wire-stats"), note = document.getElementById("time-note");
  if (!left.net || !right.net) {
    wire.replaceChildren(qvHop(T("Waiting for the other node"), [[T("Its network details arrive with the next status update."), "note"]]));
    document.getElementById("hosts").replaceChildren();
    stats.textContent = "";
    note.hidden = true;
    return;
  }
  wire.replaceChildren(...qvPacketPath(left, right));
  stats.textContent = qvWireSentence(hs);
  document.getElementById("hosts").replaceChildren(qvHostCard(left), qvHostCard(right));
  const tn = qvTimeNote(hs);
  note.textContent = tn;
  note.hidden = !tn;
}

function qvSideHop(h) {
  const n = h.net, iface = (Array.isArray(n.interfaces) ? n.interfaces : []).find((i) => i.default);
  let line = iface ? (iface.name || "?") + "  " + qvIPv4(iface) : "?";
  if (iface && n.mode === "wireguard" && !n.behind_nat) line += ":" + n.listen_port;
  const ep = n.public_endpoint;
  return qvHop(h.name, [[line], ep && !/^\d/.test(ep) ? [T("announced as {ep}", { ep: ep })] : null,
    [n.behind_nat ? T("private address, behind NAT") : T("accepts incoming connections"), "note"]]);
}

function qvNatHop(h, other) {
  const seen = (other.net && Array.isArray(other.net.peers) ? other.net.peers : []).find((p) => p.name === h.name);
  return seen && seen.endpoint
    ? qvHop(T("Router with NAT"), [[seen.endpoint], [T("how {name} sees it", { name: other.name }), "note"]], "nat")
    : qvHop(T("Router with NAT"), [[T("address not known yet")], [T("{name} learns it from the first packet", { name: other.name }), "note"]], "nat");
}

function qvPacketPath(left, right) {
  const out = [qvSideHop(left)];
  if (left.net.behind_nat) out.push(qvEdge(""), qvNatHop(left, right));
  out.push(qvEdge(T("UDP {port}", { port: left.net.behind_nat ? right.net.listen_port : left.net.listen_port })),
    qvHop(T("Internet"), [[T("WireGuard packets, encrypted"), "note"]], "cloud"), qvEdge(""));
  if (right.net.behind_nat) out.push(qvNatHop(right, left), qvEdge(""));
  out.push(qvSideHop(right));
  return out;
}

function qvWireSentence(hs) {
  const { left, right, self, other } = hs;
  let s = "";
  const ln = !!left.net.behind_nat, rn = !!right.net.behind_nat;
  if (ln !== rn) {
    const nat = ln ? left : right, pub = ln ? right : left;
    s = T("{nat} is behind NAT, so it opens the tunnel to {pub} and keeps it open with a packet every 25 s. No port forwarding is needed on {nat}'s router.", { nat: nat.name, pub: pub.name });
  } else if (ln && rn) {
    s = T("Both nodes are behind NAT: the built-in tunnel needs one public side. Use Tailscale mode or a public endpoint.");
  }
  const entry = (Array.isArray(self.net.peers) ? self.net.peers : []).find((p) => p.name === other.name);
  if (entry && entry.last_handshake_unix) {
    const secs = Math.max(0, Math.round(Date.now() / 1000 - entry.last_handshake_unix));
    const agoText = secs < 90 ? secs + " s" : Math.round(secs / 60) + " min";
    s += " " + T("Last handshake {ago} ago; {rx} received and {tx} sent by this node.", { ago: agoText, rx: bytes(entry.rx_bytes), tx: bytes(entry.tx_bytes) });
  }
  return s.trim();
}

function qvSystemLine(h) {
  const parts = [];
  if (h.os) parts.push(h.os);
  if (h.kernel) parts.push(T("kernel {v}", { v: h.kernel }));
  if (h.arch) parts.push(h.arch);
  if (qvKnown(h.cpus)) parts.push(h.cpus + " CPU");
  if (qvKnown(h.mem_mb)) parts.push(Math.round(h.mem_mb / 1024) + " GB RAM");
  if (qvKnown(h.uptime_s)) {
    const d = Math.floor(h.uptime_s / 86400), hr = Math.floor((h.uptime_s % 86400) / 3600), mi = Math.floor((h.uptime_s % 3600) / 60);
    parts.push(d ? T("up {d} d {h} h", { d: d, h: hr }) : T("up {h} h {m} min", { h: hr, m: mi }));
  }
  return parts.length ? parts.join(", ") : T("System details not reported");
}

function qvIfaceLine(i, withUse) {
  const addrs = Array.isArray(i.addrs) && i.addrs.length ? i.addrs.join(", ") : T("no address");
  return el("li", null, el("b", { class: "mono", text: i.name || "?" }), " ", el("span", { class: "mono", text: addrs }),
    "  ", el("span", { class: "muted", text: qvKindLabel(i.kind) }), withUse ? el("div", { class: "use", text: Tm(i.use_msg, i.use) }) : null);
}

function qvHostCard(h) {
  const host = Object.assign({}, h.host, { clockOff: h.self ? 0 : h.clockOff || 0 });
  const rows = [el("h3", { text: h.self ? T("{name}, this node", { name: h.name }) : h.name }), el("p", { class: "sys", text: qvSystemLine(h.host) })];
  if (qvKnown(h.host.utc_offset_s)) {
    const bits = [el("b", { text: T("Time") }), " " + qvHostClock(host) + ", " + qvZoneLabel(h.host)];
    if (h.host.ntp_synced === true) bits.push(", ", el("span", { class: "good", text: T("NTP synced") }));
    if (h.host.ntp_synced === false) bits.push(", ", el("span", { class: "bad", text: T("clock not synced (no NTP)") }));
    if (!h.self && qvKnown(h.clockOff))
      bits.push(", ", el("span", { class: Math.abs(h.clockOff) > 5000 ? "bad" : null, text: T("clock {off} of this node", { off: clockOffText(h.clockOff) }) }));
    if (h.mtz) bits.push(", ", "MariaDB time_zone " + h.mtz);
    rows.push(el("p", { class: "time" }, ...bits));
  }
  const ifs = Array.isArray(h.net.interfaces) ? h.net.interfaces : [];
  const used = ifs.filter((i) => i.use), unused = ifs.filter((i) => !i.use && i.kind !== "loopback");
  rows.push(el("ul", { class: "ifaces" }, ...used.map((i) => qvIfaceLine(i, true))));
  if (unused.length) rows.push(el("details", { class: "ifaces-other" },
    el("summary", { text: Tn(unused.length, "{n} other interface not used by Quorvantis", "{n} other interfaces not used by Quorvantis") }),
    el("ul", { class: "ifaces" }, ...unused.map((i) => qvIfaceLine(i, false)))));
  return el("div", { class: "host panel" }, ...rows);
}

function qvTimeNote(hs) {
  const { left, right, other } = hs;
  const out = [];
  const lo = left.host.utc_offset_s, ro = right.host.utc_offset_s;
  if (qvKnown(lo) && qvKnown(ro) && lo !== ro) {
    const hrs = Math.abs(lo - ro) / 3600;
    out.push(T("{a} and {b} use different time zones: {za} and {zb}. Their logs show the same moment {hrs} apart: right now it is {ca} on {a} and {cb} on {b}. Replication is not affected; keep it in mind when comparing logs (journalctl accepts TZ=..., e.g. TZ={tz} journalctl).", {
      a: left.name, b: right.name, za: qvZoneLabel(left.host), zb: qvZoneLabel(right.host),
      hrs: (Number.isInteger(hrs) ? String(hrs) : QV_NF1.format(hrs)) + " h",
      ca: qvHostClock(Object.assign({}, left.host, { clockOff: left.self ? 0 : left.clockOff || 0 })),
      cb: qvHostClock(Object.assign({}, right.host, { clockOff: right.self ? 0 : right.clockOff || 0 })),
      tz: left.host.timezone || "Europe/Warsaw" }));
  }
  if (qvKnown(other.clockOff) && Math.abs(other.clockOff) > 2000)
    out.push(T("The clock of {peer} is {off} of this node. Check NTP on both (timedatectl).", { peer: other.name, off: clockOffText(other.clockOff) }));
  return out.join(" ");
}

// ---- paired nodes and pairing by token ---------------------------------------

function qvPeerRole(p) {
  const st = p.status;
  if (!st) return T("unknown role");
  if (st.replica) return T("replica");
  const links = (snap && snap.links) || [];
  const pairs = typeof ov === "object" && ov && ov.data && Array.isArray(ov.data.pairs) ? ov.data.pairs : [];
  if (links.some((l) => l.master === p.name) || pairs.some((x) => x.master === p.name)) return T("master");
  if (st.mariadb_up === false) return T("no MariaDB, watches only");
  return T("in no replication pair");
}

function renderPeers() {
  const box = document.getElementById("pairing");
  if (!box || !snap) return;
  if (!document.getElementById("peers")) qvBuildPairing(box);
  const list = document.getElementById("peers");
  const peers = Array.isArray(snap.peers) ? snap.peers : [];
  if (!peers.length) { list.replaceChildren(el("li", { class: "muted", text: T("No paired nodes yet.") })); return; }
  list.replaceChildren(...peers.map((p) => {
    const st = p.status || {};
    const ver = st.mariadb_version ? ", MariaDB " + String(st.mariadb_version).split("-")[0] : "";
    return el("li", { class: "peer", "data-peer": p.name },
      el("span", { class: "dot " + (p.online ? "good" : "unknown") }), " ", el("b", { text: p.name }), " ",
      el("span", { class: "muted", text: p.online ? T("Online, {ms}", { ms: fmtMs(p.rtt_ms) }) : T("Offline, last seen {ago}", { ago: ago(p.last_seen) }) }),
      el("div", { class: "peer-l", text: T("{ip} over {mode}, {role}", { ip: p.tunnel_ip || T("no tunnel address"), mode: p.transport_mode || "?", role: qvPeerRole(p) }) + ver }));
  }));
}

// "15m0s" reads "15 min", "1h0m0s" reads "1 h".
function qvExpiryText(t) { return String(t || "").replace(/m0s$/, " min").replace(/h0 min$/, " h").replace(/h0m$/, " h"); }

function qvBuildPairing(box) {
  const result = el("p", { id: "pair-result", role: "status", hidden: true });
  const area = el("textarea", { id: "pair-token", rows: "3", required: true, spellcheck: "false", class: "mono" });
  box.append(el("h2", { text: T("Paired nodes") }), el("ul", { id: "peers", class: "peers" }),
    el("div", { class: "panel pairbox" },
      el("h3", { text: T("Pair with another node") }),
      el("p", { class: "muted", text: T("Create a token here and paste it into the other agent, or paste a token you got from it.") }),
      el("button", { type: "button", id: "token-btn", class: "btn", text: T("Create pairing token"), onclick: qvCreateToken }),
      el("div", { id: "token", class: "token", hidden: true },
        el("code", { id: "token-text", class: "mono" }), " ",
        el("button", { type: "button", id: "token-copy", class: "btn", text: T("Copy"), onclick: qvCopyToken }),
        el("p", { id: "token-exp", class: "muted" })),
      el("form", { id: "pair-form", class: "pair-form", onsubmit: qvPairSubmit },
        el("label", { for: "pair-token", text: T("Token from the other node") }), area,
        el("div", null, el("button", { type: "submit", class: "btn primary", text: T("Pair") }))),
      result));
}

async function qvCreateToken() {
  try {
    const r = await api("/pairing/token", { method: "POST" });
    document.getElementById("token-text").textContent = r.token;
    document.getElementById("token-exp").textContent = T("Works once, expires in {t}", { t: qvExpiryText(r.expires_in) });
    document.getElementById("token").hidden = false;
  } catch (e) {
    toast(T("Could not create a token: {err}", { err: e.message }));
  }
}

async function qvCopyToken() {
  try {
    await navigator.clipboard.writeText(document.getElementById("token-text").textContent);
    toast(T("Token copied"));
  } catch (e) {
    toast(T("Copy failed: select the token and copy it by hand"));
  }
}

async function qvPairSubmit(ev) {
  ev.preventDefault();
  const area = document.getElementById("pair-token"), out = document.getElementById("pair-result");
  try {
    const r = await api("/pairing/initiate", { method: "POST", body: { token: area.value.trim() } });
    out.className = "good";
    out.textContent = T("Paired with {name}. The tunnel comes up within a few seconds.", { name: r.peer_name });
    area.value = "";
  } catch (e) {
    out.className = "bad";
    out.textContent = T("Pairing failed: {err}", { err: e.message });
  }
  out.hidden = false;
}

qvView({ name: "network", render() { renderNet(); renderPeers(); } });


// ==== Settings tab: about list and the agent's own updates ==================

var upd = { rec: null, read: false, busy: false, msg: "", since: 0, timer: null };
var UPD_FOLLOW_MS = 4000;

function renderAbout() {
  const box = document.getElementById("settings");
  if (!box) return;
  if (!document.getElementById("about-box")) {
    box.append(el("h2", { text: T("This server") }), el("div", { id: "about-box", class: "panel" }), el("div", { id: "update-box", class: "panel", hidden: true }));
  }
  const a = qvAbout;
  const about = document.getElementById("about-box");
  about.hidden = !a;
  if (!a) return;
  const site = String(a.website || "");
  const link = /^https?:\/\//i.test(site)
    ? el("a", { href: site, target: "_blank", rel: "noopener noreferrer", text: site.replace(/^https?:\/\//i, "") })
    : el("span", { text: site });
  about.replaceChildren(el("h3", { text: T("About") }), el("dl", { class: "facts" },
    el("dt", { text: T("Product") }), el("dd", { text: a.product || "" }),
    el("dt", { text: T("Version") }), el("dd", { text: a.version || "" }),
    el("dt", { text: T("Server") }), el("dd", { text: a.node || "" }),
    el("dt", { text: T("Publisher") }), el("dd", { text: a.publisher || "" }),
    el("dt", { text: T("Website") }), el("dd", null, link)));
  if (!upd.read) {
    upd.read = true;
    api("/update").then((r) => { upd.rec = r; if (r && r.pending) qvFollowUpdate(); drawUpdate(); }, () => drawUpdate());
  }
}

// The new version's lines: a release-notes record ({"current": {lang: lines}}),
// or the lines per language by themselves.
function qvChangesFor(changes) {
  const notes = changes && typeof changes === "object" && changes.current ? changes : { current: changes || {} };
  if (typeof qvChangeLines === "function") return qvChangeLines(notes) || [];
  const c = notes.current;
  return (Array.isArray(c[LANG]) && c[LANG].length ? c[LANG] : Array.isArray(c.en) ? c.en : []).map(String);
}

function drawUpdate() {
  const box = document.getElementById("update-box");
  const r = upd.rec;
  const dot = document.getElementById("dot-settings");
  if (dot) dot.hidden = !(r && r.available && !r.pending);
  if (!box) return;
  box.hidden = !r;
  if (!r) { box.replaceChildren(); return; }
  const running = String((qvAbout && qvAbout.version) || "").replace(/^v/, "");
  let lead;
  if (!r.enabled) lead = T("This server does not look for new versions (turned off in its configuration, or a build without a release key).");
  else if (r.pending) lead = running.startsWith(r.pending)
    ? T("Step 2 of 2: version {v} is running. Checking that it stays up; this takes about a minute.", { v: r.pending })
    : T("Step 1 of 2: installing version {v}; the agent restarts. This page reconnects by itself.", { v: r.pending });
  else if (r.error) lead = T("Could not look for a newer version: {why}", { why: r.error });
  else if (r.available) lead = T("Version {v} is available.", { v: r.latest });
  else if (r.checked_at) lead = T("This is the latest version.");
  else lead = T("Not looked for a newer version yet.");
  const out = [el("h3", { text: T("Updates") }), el("p", { class: "upd-lead", text: lead })];
  const lines = r.available ? qvChangesFor(r.changes) : [];
  if (lines.length) out.push(el("p", { text: T("New in version {v}", { v: r.latest }) + ":" }), el("ul", { class: "upd-changes" }, ...lines.map((l) => el("li", { text: String(l) }))));
  if (upd.since) {
    const secs = Math.min(108, (Date.now() - upd.since) / 1000);
    out.push(el("progress", { id: "upd-progress", max: "110", value: String(Math.round(secs)), "aria-label": T("Update in progress") }));
  }
  if (r.available && r.replica_first)
    out.push(el("p", { class: "note", text: T("Update the replica first: {name} does not run this version yet. A fault in a new version then shows on the server that carries no writes.", { name: r.replica_first }) }));
  if (r.available && r.blocked) out.push(el("p", { class: "note", text: T("Not now: {why}", { why: r.blocked }) }));
  if (r.last && typeof r.last === "object") {
    out.push(r.last.ok
      ? el("p", { class: "upd-last", text: T("Last update: {from} to {to}, fine.", { from: r.last.from, to: r.last.to }) })
      : el("p", { class: "upd-last bad", text: T("Last update: {from} to {to} failed and the previous version was put back. {detail}", { from: r.last.from, to: r.last.to, detail: r.last.detail || "" }).trim() }));
  }
  if (upd.msg) out.push(el("p", { class: "bad", role: "alert", text: upd.msg }));
  if (r.enabled && !r.pending) {
    const row = el("div", { class: "btn-row" },
      el("button", { type: "button", id: "upd-check", class: "btn", disabled: upd.busy, text: T("Look for a new version"), onclick: qvUpdateCheck }));
    if (r.available && !r.blocked)
      row.append(el("button", { type: "button", id: "upd-install", class: "btn primary", disabled: upd.busy, text: T("Install {v}", { v: r.latest }), onclick: qvUpdateInstall }));
    if (r.notes && /^https?:\/\//i.test(r.notes)) row.append(el("a", { href: r.notes, target: "_blank", rel: "noopener noreferrer", text: T("What changed") }));
    out.push(row);
  }
  if (r.available && !r.blocked)
    out.push(el("p", { class: "muted", text: T("Installing restarts the agent, not MariaDB. Replication is not touched; the pair may show \"not receiving\" for up to half a minute. If the new version does not come up, the previous one is put back within about two minutes.") }));
  box.replaceChildren(...out);
}

async function qvUpdateCheck() {
  upd.busy = true; upd.msg = ""; drawUpdate();
  try {
    upd.rec = await api("/update/check", { method: "POST", body: {} });
    if (upd.rec && upd.rec.pending && !upd.since) qvFollowUpdate();
  } catch (e) {
    upd.msg = e.message;
  }
  upd.busy = false; drawUpdate();
}

async function qvUpdateInstall() {
  upd.busy = true; upd.msg = ""; drawUpdate();
  try {
    const r = await api("/update/install", { method: "POST", body: {} });
    upd.rec = Object.assign({}, upd.rec, { pending: r.to });
    qvFollowUpdate();
  } catch (e) {
    upd.msg = e.message;
  }
  upd.busy = false; drawUpdate();
}

// Follows an installation until the new version has proved itself or was
// put back; reads fail while the agent restarts and are ignored.
function qvFollowUpdate() {
  clearInterval(upd.timer);
  upd.since = Date.now();
  upd.timer = setInterval(async () => {
    qvLoadAbout();
    try {
      const r = await api("/update");
      if (r && !r.pending && Date.now() - upd.since > 8000) {
        qvStopFollowing();
        upd.rec = r;
        renderAbout();
      } else if (r && r.pending) {
        upd.rec = r;
      }
    } catch (e) {
      // The agent is restarting.
    }
    drawUpdate();
    if (upd.since && Date.now() - upd.since > 240000) {
      qvStopFollowing();
      api("/update").then((r) => { upd.rec = r; drawUpdate(); }, () => {});
    }
  }, UPD_FOLLOW_MS);
}

function qvStopFollowing() {
  clearInterval(upd.timer);
  upd.timer = null;
  upd.since = 0;
}

window.addEventListener("qv-about", () => { renderAbout(); drawUpdate(); });
window.addEventListener("qv-tab", (e) => { if (e.detail === "settings") renderAbout(); });

// The configuration pill follows the check's summary.
qvEvery(qvConfigPill, 3000);
window.addEventListener("qv-tab", qvConfigPill);

// ---- start --------------------------------------------------------------

function qvConsoleLink() {
  const a = el("a", { class: "console-back", href: "/" },
    el("span", { "aria-hidden": "true", text: "←" }), " ", T("Console"));
  const brand = document.querySelector(".brand");
  brand.parentNode.insertBefore(a, brand.nextSibling);
}

function qvStart() {
  qvApplyStoredTheme();
  $("#theme").addEventListener("click", () => { qvToggleTheme(); drawCharts(); });
  qvPoll();
  qvEvery(qvPoll, POLL_MS);
  if (typeof qvPreflight === "function") { qvPreflight(); qvEvery(qvPreflight, 60000); }
  qvLoadAbout();
  const theme = $("#theme");
  theme.parentNode.insertBefore(qvLangSwitch(), theme);
  if (CONSOLE_SRV !== undefined) qvConsoleLink();
  let resizeTimer = null;
  window.addEventListener("resize", () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => { if (snap) { qvEach("hero"); drawCharts(); } }, 120);
  });
}

qvStart();
