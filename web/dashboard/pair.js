"use strict";
// The pair view: the hero with both ends of the chosen replication link,
// the errant-writes notice, the charts over the hour of samples, the sample
// table and the "Also on this server" strip. Drawn from the snapshot and the
// sample buffer on every poll. The link helpers here (qvKnown, txNumber, ...)
// serve the Roles and Network tabs too.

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
    el("p", { id: "meaning", class: "pair-meaning" }),
    el("div", { id: "hero-empty", class: "hero-empty", hidden: true },
      el("p", { text: T("This node is not replicating yet. The setup guide pairs it with another server, checks both MariaDB servers and copies the data.") }),
      el("button", { type: "button", class: "btn primary", text: T("Set up replication"), onclick: qvOpenSetup })),
    el("div", { id: "hero-pair", class: "hero-pair" },
      el("div", { class: "pair-ends" }, qvEnd("m"),
        el("div", { class: "pair-gap" }, el("div", { id: "behind-num", class: "behind-num" }), el("div", { id: "behind-unit", class: "muted" })),
        qvEnd("r")),
      el("div", { id: "wire-host", class: "wire-host" },
        sv("svg", { id: "wire", height: "120", role: "presentation", "aria-hidden": "true" },
          sv("path", { id: "wire-a", class: "seg" }), sv("path", { id: "wire-b", class: "seg" }),
          sv("circle", { cx: "10", cy: "74", r: "9", fill: "var(--s1)" }),
          sv("circle", { id: "wire-r", cy: "74", r: "8", fill: "none", stroke: "var(--s2)", "stroke-width": "3" }))),
      el("p", { class: "wire-sub muted" }, el("span", { id: "lag-line" }), el("span", { id: "rtt-line" }))),
    el("div", { id: "errant", class: "pair-errant", hidden: true },
      el("p", { class: "errant-title" }), el("p", { class: "errant-text" }), qvScrollable(el("pre", { class: "errant-log mono", hidden: true }), T("Log")),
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
  box.className = "pair-errant " + (g.harmless === false ? "crit" : "warn");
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
  const result = el("p", { class: "pair-act-result", role: "status", hidden: true });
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
      result.className = "pair-act-result";
      result.textContent = T("The copy has started. This page shows the pair again when it is done.");
    } catch (e) {
      result.className = "pair-act-result err";
      result.textContent = e.message;
      btn.disabled = false;
    }
    result.hidden = false;
  });
  return el("div", { class: "pair-act-row" }, btn, warn, result);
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
  const fig = (id, title, caption, legend) => el("figure", { class: "pair-chart panel" },
    el("h3", { text: title }), el("p", { class: "muted cap", text: caption }), legend,
    el("div", { id: id, class: "pair-plot" }));
  box.append(el("div", { class: "chart-row" },
    fig("chart-behind", T("Transactions behind"), T("Counted from GTID positions on both nodes, so host clocks do not matter.")),
    fig("chart-tps", T("Throughput"),
      T("Transactions per second written on the master and applied on the replica. Peaks can differ because the two servers are measured a moment apart and a replica applies a backlog in one go, but both add up over time."),
      el("p", { class: "pair-legend" },
        el("span", { class: "key s1" }), T("Written"), " ", el("span", { class: "key s2" }), T("Applied")))),
  el("details", { id: "samples-box", class: "panel pair-samples", ontoggle: renderSampleTable },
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
  const svg = sv("svg", { class: "pair-lc", width: String(w), height: String(h), viewBox: "0 0 " + w + " " + h, role: "img",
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
  const tip = el("div", { class: "pair-tip", hidden: true });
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
  document.getElementById("samples-table").replaceChildren(el("table", { class: "pair-tbl num" },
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

// The configuration pill follows the check's summary.
qvEvery(qvConfigPill, 3000);
window.addEventListener("qv-tab", qvConfigPill);
