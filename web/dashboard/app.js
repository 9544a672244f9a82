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

// A phase of a copy as a pill: its state shows in its look, a mark for the
// eye and a word for assistive technology.
function qvPhasePill(phase, label, state) {
  const mark = state === "done" ? "\u2713 " : state === "failed" ? "\u2717 " : "";
  const words = state === "done" ? T("done") : state === "failed" ? T("failed") : state === "now" ? T("under way") : T("to come");
  return el("li", { class: state, "data-phase": phase, "aria-current": state === "now" ? "step" : null },
    mark ? el("span", { "aria-hidden": "true", text: mark }) : null,
    el("span", { class: "phase-name", text: label }), el("span", { class: "vh", text: ", " + words }));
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
