"use strict";
// The Overview tab: one card per replication pair this agent knows of, a
// topology drawing when the network is more than one simple pair, and the
// summary of a pair this node does not take part in. The console page loads
// this script too (qvConsolePage set) and feeds it the fleet view itself.

var ov = { data: null, timer: null, err: null };
var OV_POLL_MS = 5000;
var OV_HOUR_MS = 3600000;
var OV_STATES = ["ok", "warn", "crit", "unknown"];
var OV_INK = { ok: "var(--good)", warn: "var(--warn)", crit: "var(--crit)", unknown: "var(--unknown)" };

function ovState(s) { return OV_STATES.includes(s) ? s : "unknown"; }
function ovStateLabel(s) {
  switch (ovState(s)) {
    case "ok": return T("OK");
    case "warn": return T("Needs attention");
    case "crit": return T("Not working");
    default: return T("No contact");
  }
}
function ovVerdict(p) { return Tm(p.verdict_msg, p.verdict || ""); }

function ovPairHref(p) {
  if (typeof qvPairHref === "function") return qvPairHref(p);
  return "#/pair/" + encodeURIComponent(p.master) + "/" + encodeURIComponent(p.replica);
}

function ovTakesPart(id) {
  return !!(snap && Array.isArray(snap.links) && snap.links.some((l) => l.master + ">" + l.replica === id));
}

// ---- site files: one rule for the Files tab, its pill and every card -------

function qvFilesBusy(s) { return !!(s.running || s.queued); }
// A directory whose last run stopped or left entries unwritten is bad until
// a run goes through, also while a new run tries again.
function qvFilesBad(s) { return !!s.last && (!!s.last.stopped || s.last.failed > 0); }
function qvFilesDated(s) { return typeof s.as_of === "string" && s.as_of !== "" && !s.as_of.startsWith("0001"); }

// A replica's sets in one line: { text, s } with s "ok", "idle" or "bad".
function qvFilesSummary(sets, late) {
  const n = sets.length;
  let text, st = "ok";
  if (sets.some(qvFilesBusy)) text = Tn(n, "{n} directory, copying now", "{n} directories, copying now");
  else if (n && sets.every(qvFilesDated)) {
    const oldest = Math.min(...sets.map((x) => new Date(x.as_of).getTime()));
    text = Tn(n, "{n} directory, as of {time}", "{n} directories, as of {time}", { time: clock(oldest) });
  } else {
    text = Tn(n, "{n} directory, not all copied yet", "{n} directories, not all copied yet");
    st = "idle";
  }
  if (late || sets.some(qvFilesBad)) st = "bad";
  return { text: text, s: st };
}

// ---- summary ------------------------------------------------------------

function ovSummary(d) {
  const pairs = d.pairs || [], nodes = d.nodes || [];
  if (!pairs.length) {
    return T("No replication yet.") + " " +
      (nodes.length > 1 ? Tn(nodes.length - 1, "{n} agent is paired.", "{n} agents are paired.")
                        : T("Use Set up replication to start."));
  }
  const ok = pairs.filter((p) => p.state === "ok").length;
  const bad = pairs.length - ok;
  return Tn(pairs.length, "{n} pair", "{n} pairs") + " " + Tn(nodes.length, "on {n} node", "on {n} nodes") + ": " +
    (bad ? T("{ok} working,", { ok: QV_NF.format(ok) }) + " " + Tn(bad, "{n} needs attention.", "{n} need attention.")
         : T("all working."));
}

// ---- card ---------------------------------------------------------------

// The bars of the sparkline as three paths (ordinary, busiest hour, empty)
// rather than 24 elements: cards are redrawn often and in numbers.
function ovSpark(p) {
  const vals = Array.isArray(p.spark) ? p.spark.map((v) => Number(v) || 0) : [];
  const n = vals.length || 24;
  const max = Math.max(1, ...vals);
  let peak = -1;
  if (p.peak_ts) {
    const hour = Math.floor(Date.now() / OV_HOUR_MS);
    peak = Math.floor((p.peak_ts * 1000) / OV_HOUR_MS) - (hour - 23);
  }
  const w = 168 / n, bw = Math.max(1, w - 1.5);
  const d = { bar: "", peak: "", zero: "" };
  for (let i = 0; i < n; i++) {
    const v = vals[i] || 0;
    const h = v > 0 ? Math.max(2, (v / max) * 32) : 1;
    const k = v <= 0 ? "zero" : i === peak ? "peak" : "bar";
    // A rounded bar: corner radius 1 at the top, square at the baseline.
    const x = i * w, y = 34 - h, r = Math.min(1, h / 2, bw / 2);
    d[k] += `M${x.toFixed(2)},34V${(y + r).toFixed(2)}q0,-${r} ${r},-${r}h${(bw - 2 * r).toFixed(2)}q${r},0 ${r},${r}V34z`;
  }
  return sv("svg", { class: "pc-spark", viewBox: "0 0 168 34", preserveAspectRatio: "none", "aria-hidden": "true" },
    d.zero ? sv("path", { class: "sp-zero", d: d.zero, fill: "var(--hair)" }) : null,
    d.bar ? sv("path", { class: "sp-bar", d: d.bar, fill: "var(--s1)", "fill-opacity": 0.55 }) : null,
    d.peak ? sv("path", { class: "sp-peak", d: d.peak, fill: "var(--s1)" }) : null);
}

function ovFilesLine(p) {
  const id = p.master + ">" + p.replica;
  if (typeof qvFilesLines === "object" && qvFilesLines && qvFilesLines[id]) return qvFilesLines[id];
  if (typeof qvFilesLine === "object" && qvFilesLine && qvFilesLine.master === p.master && qvFilesLine.replica === p.replica) return qvFilesLine;
  return null;
}

function ovFig(label, value) {
  return el("div", { class: "pc-fig" }, el("span", { class: "pc-fig-l", text: label }), el("b", { class: "pc-fig-v", text: value }));
}

function card(p, statik) {
  const st = ovState(p.state), verdict = ovVerdict(p);
  const behind = typeof p.behind === "number" ? fmtInt(p.behind) + " " + T("trx") : "?";
  const delay = typeof p.lag_s === "number" ? (p.lag_s === 0 ? T("under a second") : fmtInt(p.lag_s) + " " + T("s")) : "?";
  const rtt = p.rtt_ms ? fmtMs(p.rtt_ms) : "?";
  const when = [];
  if (p.peak_ts) when.push(T("busiest {time}", { time: clock(p.peak_ts * 1000) }));
  if (p.top_db) when.push(T("most changes in {db}", { db: p.top_db }));
  const files = ovFilesLine(p);
  const foot = [];
  if (p.open_problems > 0) foot.push(el("span", { class: "problems", text: Tn(p.open_problems, "{n} open problem", "{n} open problems") }));
  foot.push(el("span", { text: ovTakesPart(p.id) ? T("This node takes part") : T("Reported by {name}", { name: p.reported_by }) }));
  const body = [
    el("div", { class: "pc-title" },
      el("span", { class: "dot " + st, "aria-hidden": "true" }),
      el("b", { class: "pc-name", text: p.master }),
      el("span", { class: "pc-arrow", role: "img", title: T("replicates to"), "aria-label": T("replicates to"), text: "→" }),
      el("b", { class: "pc-name", text: p.replica }),
      el("span", { class: "pc-state " + st, text: ovStateLabel(st) })),
    el("p", { class: "pc-verdict", text: verdict }),
    el("div", { class: "pc-figs" }, ovFig(T("Behind"), behind), ovFig(T("Delay"), delay), ovFig(T("Tunnel"), rtt)),
    el("p", { class: "pc-vol" }, el("b", { text: bytes(p.bytes_day) }), " " + T("written in 24 h"),
      el("span", { class: "muted", text: " · " + Tn(Number(p.trx_day) || 0, "{n} transaction", "{n} transactions") })),
    ovSpark(p),
    el("p", { class: "pc-when muted", text: when.length ? when.join(" · ") : T("No writes in the last 24 h") }),
    files ? el("p", { class: "pc-files" }, el("span", { class: "dot " + (files.s || "idle"), "aria-hidden": "true" }), files.text) : null,
    el("p", { class: "pc-foot muted" }, foot),
  ];
  // The card is named by what it shows, read in order: the pair, its state
  // and its verdict come first.
  const id = p.master + ">" + p.replica;
  if (statik) return el("div", { class: "pcard " + st, "data-pair": id }, body);
  return el("a", { class: "pcard " + st, href: ovPairHref(p), "data-pair": id }, body);
}

// ---- topology -------------------------------------------------------------

function ovFit(text, chars) {
  return text.length <= chars ? text : text.slice(0, Math.max(0, chars - 1)) + "…";
}

function drawTopo(d, knownWidth) {
  const fig = document.getElementById("topo"), svg = document.getElementById("topo-svg");
  if (!fig || !svg) return;
  const nodes = (d && d.nodes) || [], pairs = (d && d.pairs) || [];
  const watchEdges = ((d && d.edges) || []).filter((e) => e.kind === "observe");
  if (!(nodes.length > 2 || pairs.length > 1 || watchEdges.length)) {
    fig.hidden = true;
    svg.replaceChildren();
    svg.qvKey = null;
    return;
  }
  fig.hidden = false;
  const W = Math.max(600, knownWidth || fig.clientWidth || 800);
  // Nothing that the drawing shows changed: keep it.
  const key = JSON.stringify([W, d.self, LANG, nodes.map((n) => [n.name, n.online]), watchEdges.map((e) => [e.a, e.b]),
    pairs.map((p) => [p.master, p.replica, p.state, ovVerdict(p), ovPairHref(p)])]);
  if (svg.qvKey === key) return;
  svg.qvKey = key;
  const names = new Set(nodes.map((n) => n.name));
  const drawn = pairs.filter((p) => names.has(p.master) && names.has(p.replica));

  // Depth: replicas move right of their masters; the bounded repetition keeps
  // a cycle from running forever.
  const depth = new Map(nodes.map((n) => [n.name, 0]));
  for (let i = 0; i < nodes.length; i++) {
    for (const p of drawn) if (depth.get(p.replica) <= depth.get(p.master)) depth.set(p.replica, depth.get(p.master) + 1);
  }
  const inPair = new Set();
  for (const p of drawn) { inPair.add(p.master); inPair.add(p.replica); }
  const cols = [];
  for (const n of nodes) {
    if (!inPair.has(n.name)) continue;
    const c = depth.get(n.name);
    while (cols.length <= c) cols.push([]);
    cols[c].push(n);
  }
  const ncols = cols.filter((c) => c.length);
  for (let c = 1; c < ncols.length; c++) {
    const prev = new Map(ncols[c - 1].map((n, i) => [n.name, i]));
    const key = new Map();
    for (const n of ncols[c]) {
      let best = ncols[c - 1].length;
      for (const p of drawn) if (p.replica === n.name && prev.has(p.master)) best = Math.min(best, prev.get(p.master));
      key.set(n.name, best);
    }
    ncols[c].sort((a, b) => key.get(a.name) - key.get(b.name) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  }
  const watchers = nodes.filter((n) => !inPair.has(n.name));

  const colW = W / Math.max(1, ncols.length);
  const BW = Math.min(150, colW - 40), BH = 44, RH = 66;
  const rows = Math.max(0, ...ncols.map((c) => c.length));
  const pos = new Map();
  ncols.forEach((col, c) => col.forEach((n, r) => {
    pos.set(n.name, { x: c * colW + (colW - BW) / 2, y: 5 + r * RH + ((rows - col.length) * RH) / 2 });
  }));
  const wy = 5 + rows * RH + (rows ? 26 : 0);
  const slot = W / Math.max(1, watchers.length);
  watchers.forEach((n, i) => pos.set(n.name, { x: i * slot + (slot - BW) / 2, y: wy }));
  const H = watchers.length ? wy + 50 : wy - RH + 54;

  svg.setAttribute("viewBox", "0 0 " + W + " " + H);
  svg.setAttribute("preserveAspectRatio", "xMidYMin meet");
  const defs = sv("defs", {});
  for (const s of OV_STATES) {
    defs.appendChild(sv("marker", { id: "arr-" + s, viewBox: "0 0 7 7", refX: 6, refY: 3.5, markerWidth: 7, markerHeight: 7,
      markerUnits: "userSpaceOnUse", orient: "auto" }, sv("path", { d: "M0,0 L7,3.5 L0,7 z", fill: OV_INK[s] })));
  }
  const parts = [defs];

  for (const p of drawn) {
    const a = pos.get(p.master), b = pos.get(p.replica), st = ovState(p.state);
    const x1 = a.x + BW, y1 = a.y + BH / 2, x2 = b.x - 2, y2 = b.y + BH / 2, mx = (x1 + x2) / 2;
    parts.push(sv("a", { href: ovPairHref(p), class: "topo-link" },
      sv("title", { text: T("{m} to {r}: {verdict}", { m: p.master, r: p.replica, verdict: ovVerdict(p) }) }),
      sv("path", { d: `M${x1},${y1} C${mx},${y1} ${mx},${y2} ${x2},${y2}`, fill: "none", stroke: "transparent", "stroke-width": 12 }),
      sv("path", { d: `M${x1},${y1} C${mx},${y1} ${mx},${y2} ${x2},${y2}`, fill: "none", stroke: OV_INK[st], "stroke-width": 2.2,
        "stroke-dasharray": st === "unknown" ? "5 4" : null, "marker-end": "url(#arr-" + st + ")" })));
  }

  const watched = new Map();
  for (const e of watchEdges) {
    for (const [w, o] of [[e.a, e.b], [e.b, e.a]]) {
      if (inPair.has(w)) continue;
      if (!watched.has(w)) watched.set(w, new Set());
      watched.get(w).add(o);
    }
  }
  const first = Math.floor((BW - 18) / 7.4), second = Math.floor((BW - 18) / 6.1);
  for (const n of nodes) {
    const at = pos.get(n.name);
    if (!at) continue;
    const self = d.self === n.name, offline = n.online === false;
    const isMaster = drawn.some((p) => p.master === n.name), isReplica = drawn.some((p) => p.replica === n.name);
    let role, shortRole = null;
    if (isMaster && isReplica) role = T("replica and master");
    else if (isMaster) role = T("master");
    else if (isReplica) role = T("replica");
    else if (watched.has(n.name)) {
      const list = [...watched.get(n.name)].sort();
      role = T("watching {list}", { list: list.join(", ") });
      if (list.length > 1) shortRole = Tn(list.length, "watching {n} server", "watching {n} servers");
    } else role = T("not replicating");
    let line2 = offline ? T("{role}, offline", { role: role }) : role;
    let roleTip = null;
    if (shortRole && line2.length > second) {
      roleTip = line2;
      line2 = offline ? T("{role}, offline", { role: shortRole }) : shortRole;
    }
    const own = T("{name} (this node)", { name: n.name });
    const full1 = self && own.length <= first ? own : n.name;
    const line1 = ovFit(full1, first);
    const shown2 = ovFit(line2, second);
    if (shown2 !== line2 && !roleTip) roleTip = line2;
    const tip = line1 !== full1 ? full1 : roleTip || n.name + ": " + (roleTip || line2);
    parts.push(sv("g", { class: "topo-node" + (self ? " self" : "") + (offline ? " offline" : "") },
      sv("title", { text: tip }),
      sv("rect", { x: at.x, y: at.y, width: BW, height: BH, rx: 6, fill: "var(--surface)",
        stroke: self ? "var(--s1)" : "var(--base)", "stroke-width": self ? 2 : 1, "stroke-dasharray": offline ? "4 3" : null }),
      sv("text", { x: at.x + 9, y: at.y + 18, class: "tn1", text: line1 }),
      sv("text", { x: at.x + 9, y: at.y + 35, class: "tn2", text: shown2 })));
  }
  svg.replaceChildren(...parts);
}

// ---- drawing the tab ------------------------------------------------------

function renderOverview() {
  const sum = document.getElementById("ov-sum"), cards = document.getElementById("cards"), err = document.getElementById("ov-err");
  if (!sum || !cards) return;
  const d = ov.data;
  if (!d) {
    if (ov.err) sum.textContent = T("Cannot reach the agent: {err}", { err: ov.err });
    return;
  }
  const width = ovTopoWidth();
  sum.textContent = ov.err ? T("Cannot reach the agent: {err}", { err: ov.err }) : ovSummary(d);
  ovDrawCards(cards, d.pairs || []);
  const errors = Array.isArray(d.errors) ? d.errors : [];
  if (err) {
    err.hidden = !errors.length;
    err.textContent = errors.length ? T("Could not ask: {list}", { list: errors.join("; ") }) : "";
  }
  drawTopo(d, width);
}

// The drawing's width comes from a resize observer, so that a redraw never
// has to ask for a layout; until the first report it is measured once.
var ovWidth = 0;
var ovWidthWatch = null;
function ovTopoWidth() {
  const fig = document.getElementById("topo");
  if (!fig) return 0;
  if (!ovWidthWatch && typeof ResizeObserver === "function") {
    ovWidthWatch = new ResizeObserver((entries) => {
      for (const e of entries) if (e.contentRect.width > 0) ovWidth = fig.clientWidth;
    });
    ovWidthWatch.observe(fig);
  }
  return ovWidth;
}

// Cards are kept by what they show: a pair whose figures did not change since
// the last refresh keeps its element.
var ovCardCache = new Map();
function ovDrawCards(box, pairs) {
  const next = new Map();
  const els = pairs.map((p) => {
    const files = ovFilesLine(p);
    const key = JSON.stringify(p) + "|" + (files ? files.text + files.s : "") + "|" + ovTakesPart(p.id) + "|" + ovPairHref(p) +
      "|" + Math.floor(Date.now() / OV_HOUR_MS);
    const old = ovCardCache.get(key);
    const e = old && !next.has(key) ? old : card(p, false);
    next.set(key, e);
    return e;
  });
  ovCardCache = next;
  const same = box.children.length === els.length && els.every((e, i) => box.children[i] === e);
  if (!same) box.replaceChildren(...els);
}

function renderRemote() {
  const title = document.getElementById("rp-title"), text = document.getElementById("rp-text"), box = document.getElementById("rp-card");
  if (!title || !pairId) return;
  const [m, r] = pairId.split(">");
  title.textContent = m + " → " + r;
  const p = ov.data && (ov.data.pairs || []).find((x) => x.id === pairId);
  if (p) {
    text.textContent = T("This node does not take part in this pair, so here is the summary reported by {by}. The full dashboard (charts, activity, network path) is on the agents of {m} and {r}.",
      { by: p.reported_by, m: m, r: r });
    box.replaceChildren(card(p, true));
  } else {
    text.textContent = ov.data ? T("This pair is not visible from this node right now.") : T("Reading the network");
    box.replaceChildren();
  }
}

// Loads overlap when an answer is slow: an older one never replaces a newer.
var ovSeq = 0;
async function ovLoad() {
  const seq = ++ovSeq;
  try {
    const r = await qvFetchJSON(API_BASE + "/api/v1/overview");
    if (seq !== ovSeq) return;
    if (r.status === 401 && CONSOLE_SRV !== undefined) { location.replace("/"); return; }
    if (!r.ok) throw new Error("HTTP " + r.status);
    const d = r.body;
    if (!d || typeof d !== "object") throw new Error(T("empty answer"));
    ov.data = d;
    ov.err = null;
    renderOverview();
    if (document.body.getAttribute("data-view") === "remote") renderRemote();
  } catch (e) {
    if (seq !== ovSeq) return;
    ov.err = e.message;
    const sum = document.getElementById("ov-sum");
    if (sum) sum.textContent = T("Cannot reach the agent: {err}", { err: e.message });
  }
}

// ---- routes ---------------------------------------------------------------

var QV_TAB_ROUTES = ["activity", "files", "switch", "network", "advisor", "history", "settings"];

function qvRoute() {
  const body = document.body;
  if (body.getAttribute("data-view") === "wizard") return;
  const frag = location.hash || "";
  const tab = /^#\/([a-z]+)$/.exec(frag);
  const pair = /^#\/pair\/([^/]*)\/([^/]*)$/.exec(frag);
  const crumb = document.getElementById("crumb-pair");
  const home = document.querySelector('#ztabs a[data-tab="pairs"]');
  if (tab && QV_TAB_ROUTES.includes(tab[1])) {
    body.setAttribute("data-view", "pair");
    setTab(tab[1]);
    render();
  } else if (pair) {
    let m, r;
    try { m = decodeURIComponent(pair[1]); r = decodeURIComponent(pair[2]); } catch (e) { m = pair[1]; r = pair[2]; }
    pairId = m + ">" + r;
    const remote = !!snap && !ovTakesPart(pairId);
    body.setAttribute("data-view", remote ? "remote" : "pair");
    if (crumb) crumb.textContent = m + " → " + r;
    if (home) home.setAttribute("href", frag);
    setTab(remote ? "remote" : "pair");
    if (remote) renderRemote(); else render();
  } else {
    pairId = null;
    body.setAttribute("data-view", "overview");
    if (home) home.setAttribute("href", "#/");
    setTab("pairs");
    renderOverview();
  }
  window.scrollTo(0, 0);
}

function ovStart() {
  window.addEventListener("hashchange", qvRoute);
  qvRoute();
  ovLoad();
  qvEvery(ovLoad, OV_POLL_MS);
  // Once the first snapshot is known a pair fragment resolves as local or remote.
  let looks = 0;
  const wait = setInterval(() => {
    looks++;
    if (snap || looks >= 21) { clearInterval(wait); qvRoute(); }
  }, 250);
  let resizeTimer = null;
  window.addEventListener("resize", () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => { if (document.body.getAttribute("data-view") === "overview" && ov.data) drawTopo(ov.data); }, 120);
  });
}

if (typeof qvConsolePage === "undefined" || !qvConsolePage) ovStart();
