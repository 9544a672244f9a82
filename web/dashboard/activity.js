"use strict";
// The Activity tab: how much this server writes (or, on a replica, receives
// and applies) over a chosen range, from the agent's per-minute statistics:
// totals and fair averages, a volume chart with the busiest bar marked, a
// week-by-hour heat map and the databases and tables with the most changes.

var act = { range: "24h", stats: null, err: null, db: null, role: null, built: false };

var ACT_RANGES = [["1h", "1 hour"], ["24h", "24 hours"], ["7d", "7 days"], ["30d", "30 days"]];

function actPhrase(range) {
  switch (range) {
    case "1h": return T("in the last hour");
    case "7d": return T("in the last 7 days");
    case "30d": return T("in the last 30 days");
    default: return T("in the last 24 hours");
  }
}
function actRangeLabel(key) {
  switch (key) {
    case "1h": return T("1 hour");
    case "7d": return T("7 days");
    case "30d": return T("30 days");
    default: return T("24 hours");
  }
}

function actRole() { return snap && snap.role ? snap.role : null; }
function actReplica() { return actRole() === "replica"; }

var ACT_DAY = new Intl.DateTimeFormat(LOCALE, { weekday: "short", day: "numeric" });
var ACT_WHEN = new Intl.DateTimeFormat(LOCALE, { weekday: "short", day: "numeric", month: "short", hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
var ACT_WEEKDAY = new Intl.DateTimeFormat(LOCALE, { weekday: "short" });

// A moment: hour and minute today, else weekday, day, month and time; "?"
// for a time that cannot be read. Texts around a moment take the one
// wording or the other, since a time of day and a date need different
// prepositions in some languages.
function actToday(ms) { return new Date(ms).toDateString() === new Date().toDateString(); }
function actMoment(ms) { return actToday(ms) ? clock(ms) : qvFmtTime(ACT_WHEN, ms); }
function actSeconds(v) { return typeof v === "number" && Number.isFinite(v) ? v : null; }

// Short weekday names, Monday first (1 January 2024 was a Monday).
function actWeekdays() {
  const out = [];
  for (let i = 0; i < 7; i++) out.push(ACT_WEEKDAY.format(new Date(2024, 0, 1 + i, 12)));
  return out;
}

// ---- skeleton and loading -------------------------------------------------------

function actBuild() {
  const box = $("#activity");
  if (!box || act.built) return;
  act.built = true;
  const tabs = el("div", { id: "act-tabs", class: "seg", role: "tablist", "aria-label": T("Range") });
  for (const [key] of ACT_RANGES) {
    tabs.appendChild(el("button", { type: "button", role: "tab", "data-range": key, "aria-selected": key === act.range ? "true" : "false",
      onclick: () => actPick(key), text: actRangeLabel(key) }));
  }
  box.replaceChildren(
    el("h1", { class: "sec-title", text: T("Activity") }),
    el("p", { id: "act-sub", class: "lead", text: T("Counted on this node every minute and kept for 30 days.") }),
    tabs,
    el("div", { id: "act-tiles", class: "tiles" }),
    el("section", { class: "panel act-chart" },
      el("h2", { id: "act-chart-title" }), el("p", { id: "act-chart-sub", class: "muted" }),
      el("div", { id: "act-plot", class: "act-plot" })),
    el("figure", { id: "heat-fig", class: "panel", hidden: true },
      el("figcaption", {}, el("h2", { text: T("When it is busy") }), el("p", { class: "muted", text: T("Data per hour of the week, in your time zone. Darker is more.") })),
      el("div", { id: "heat", class: "heat" })),
    el("div", { class: "act-lists" },
      el("section", { class: "panel" }, el("h2", { text: T("Where the changes are") }), el("p", { id: "where-sub", class: "muted" }), el("div", { id: "db-bars", class: "act-bars" })),
      el("section", { class: "panel" }, el("h2", { id: "tbl-title" }), el("p", { id: "tbl-sub", class: "muted" }), el("div", { id: "tbl-bars", class: "act-bars" }))));
}

function actPick(range) {
  act.range = range;
  act.db = null;
  for (const b of document.querySelectorAll("#act-tabs button")) b.setAttribute("aria-selected", b.getAttribute("data-range") === range ? "true" : "false");
  actLoad();
}

// The newest load wins (a range picked while the timer's load runs).
async function actRead(current) {
  const range = act.range;
  try {
    const s = await api("/stats?range=" + encodeURIComponent(range));
    if (!current() || range !== act.range) return 0;
    if (!s || typeof s !== "object") throw new Error(T("empty answer"));
    act.stats = s;
    act.err = null;
  } catch (e) {
    if (!current() || range !== act.range) return 0;
    act.err = e.message;
  }
  actDraw();
  return 60000;
}
var actLoop = qvLoop(actRead, 60000);
function actLoad() { return actLoop.run(); }

// ---- drawing ---------------------------------------------------------------------

function actDraw() {
  actBuild();
  act.role = actRole();
  if (act.err !== null) {
    $("#act-tiles").replaceChildren(el("div", { class: "tile bad" }, el("div", { class: "tile-k", text: "Statistics unavailable" }), el("div", { class: "tile-s", text: act.err })));
    return;
  }
  const s = act.stats;
  if (!s) return;
  actSub(s);
  actTiles(s);
  actChart(s);
  actHeat(s);
  actLists(s);
}

function actSub(s) {
  const head = actReplica() ? T("What arrived from the master and was applied on this node") : T("What was written on this node and sent to its replicas");
  const from = Number(s.tracked_from) * 1000;
  const tail = !s.tracked_from ? T(", counted every minute and kept for 30 days.")
    : actToday(from) ? T(", counted every minute since {time}, kept for 30 days.", { time: actMoment(from) })
    : T(", counted every minute since {date}, kept for 30 days.", { date: actMoment(from) });
  $("#act-sub").textContent = head + tail;
}

function actTile(label, value, small, cls) {
  return el("div", { class: "tile" + (cls ? " " + cls : "") }, el("div", { class: "tile-k", text: label }), el("div", { class: "tile-v", text: value }), small ? el("div", { class: "tile-s", text: small }) : null);
}

// Fair averages: over the minutes actually counted.
function actFigures(s) {
  const t = s.totals || {};
  const minutes = t.minutes || 0;
  const hours = Math.max(minutes / 60, 1 / 60);
  const replica = actReplica();
  const trx = replica ? (t.trx_applied || t.trx_binlog || 0) : (t.trx_binlog || 0);
  return {
    bytes: t.binlog_bytes || 0, trx,
    perHour: (t.binlog_bytes || 0) / hours, trxPerHour: Math.round(trx / hours),
    perMinute: minutes ? (t.binlog_bytes || 0) / minutes : 0,
    rowsPerMinute: (t.rows_changed || 0) / Math.max(minutes, 1),
  };
}

function actTiles(s) {
  const t = s.totals || {};
  const f = actFigures(s);
  const tiles = [
    actTile(actReplica() ? T("Data replicated") : T("Data written"), bytes(f.bytes), actPhrase(s.range || act.range)),
    actTile(T("Transactions"), fmtInt(f.trx), ""),
    actTile(T("Average per hour"), bytes(f.perHour), Tn(f.trxPerHour, "{n} transaction", "{n} transactions")),
    actTile(T("Average per minute"), bytes(f.perMinute), T("{n} rows changed", { n: fmtRate(f.rowsPerMinute) })),
    s.peak && s.peak.binlog_bytes > 0 ? actTile(T("Busiest minute"), bytes(s.peak.binlog_bytes), actMoment(Number(s.peak.ts) * 1000)) : actTile(T("Busiest minute"), T("None yet"), ""),
    actTile(T("Tunnel traffic"), bytes((t.tunnel_rx || 0) + (t.tunnel_tx || 0)), T("{rx} in, {tx} out", { rx: bytes(t.tunnel_rx || 0), tx: bytes(t.tunnel_tx || 0) })),
  ];
  if (typeof t.max_behind === "number" && t.max_behind >= 0) {
    tiles.push(actTile(T("Furthest behind"), fmtInt(t.max_behind) + " trx", t.max_lag_s > 0 ? T("up to {n} s", { n: fmtInt(t.max_lag_s) }) : T("never more than a second")));
  }
  $("#act-tiles").replaceChildren(...tiles);
}

function actBucketWords(b) {
  if (b === 60) return [T("per minute"), T("1 min")];
  if (b === 600) return [T("per 10 minutes"), T("10 min")];
  if (b === 3600) return [T("per hour"), T("1 hour")];
  return [T("per 6 hours"), T("6 hours")];
}

function actChart(s) {
  $("#act-chart-title").textContent = actReplica() ? T("Data replicated to this node") : T("Data written to the binary log");
  const bucket = s.bucket_s || 60;
  const [per, len] = actBucketWords(bucket);
  $("#act-chart-sub").textContent = T("Bytes {bucket}; the binary log is exactly what travels to the replica. The darkest bar is the busiest.", { bucket: per });
  const host = $("#act-plot");
  const W = host.clientWidth || 800, H = host.clientHeight || 210;
  const L = 68, R = 12, TOP = 16, B = 24;
  const pw = Math.max(1, W - L - R), ph = Math.max(1, H - TOP - B);
  const since = actSeconds(s.since) || 0;
  const end = Math.ceil(Date.now() / 1000 / bucket) * bucket;
  const slots = Math.max(1, Math.round((end - since) / bucket));
  const slotW = pw / slots;
  // A sample whose time cannot be read has no place on the axis.
  const series = (Array.isArray(s.series) ? s.series : []).filter((p) => p && actSeconds(p.ts) !== null);
  let top = 0, busiest = -1;
  series.forEach((p, i) => { if ((p.binlog_bytes || 0) > top) { top = p.binlog_bytes; busiest = i; } });
  const max = niceMax(Math.max(1, top));
  const svg = sv("svg", { width: W, height: H, viewBox: "0 0 " + W + " " + H, role: "img", "aria-label": $("#act-chart-title").textContent });
  for (const frac of [0, 0.5, 1]) {
    const y = TOP + ph - frac * ph;
    svg.appendChild(sv("line", { class: "grid", x1: L, x2: W - R, y1: y.toFixed(1), y2: y.toFixed(1) }));
    svg.appendChild(sv("text", { class: "axis", x: L - 6, y: (y + 4).toFixed(1), "text-anchor": "end", text: bytes(max * frac) }));
  }
  const nLabels = W < 520 ? 3 : 5;
  const longRange = (s.range || act.range) === "7d" || (s.range || act.range) === "30d";
  for (let i = 0; i < nLabels; i++) {
    const tt = since + (end - since) * i / (nLabels - 1);
    const x = L + pw * i / (nLabels - 1);
    const label = i === nLabels - 1 ? T("now") : (longRange ? qvFmtTime(ACT_DAY, tt * 1000) : clock(tt * 1000));
    svg.appendChild(sv("text", { class: "axis", x: x.toFixed(1), y: H - 6, "text-anchor": i === 0 ? "start" : i === nLabels - 1 ? "end" : "middle", text: label }));
  }
  const tip = el("div", { class: "chart-tip", hidden: true });
  if (!series.length) {
    svg.appendChild(sv("text", { class: "empty", x: (L + pw / 2).toFixed(1), y: (TOP + ph / 2).toFixed(1), "text-anchor": "middle", text: T("Collecting: the first minute appears after a minute") }));
  }
  const gap = slotW > 6 ? 2 : slotW > 3 ? 1 : 0;
  const bw = Math.max(0.5, slotW - gap);
  series.forEach((p, i) => {
    const slot = (p.ts - since) / bucket;
    const x = Math.max(L, L + slot * slotW + gap / 2);
    const v = p.binlog_bytes || 0;
    let h = v / max * ph;
    if (v > 0) h = Math.max(1.5, h);
    const y = TOP + ph - h;
    const rx = Math.max(0, Math.min(4, bw / 2, h));
    if (v > 0) svg.appendChild(sv("rect", { class: "bar" + (i === busiest ? " busiest" : ""), x: x.toFixed(1), y: y.toFixed(1), width: bw.toFixed(1), height: h.toFixed(1), rx: rx.toFixed(1) }));
    const hw = Math.max(4, slotW);
    const hover = sv("rect", { class: "hover", x: (x + bw / 2 - hw / 2).toFixed(1), y: TOP, width: hw.toFixed(1), height: ph, fill: "transparent" });
    hover.addEventListener("mouseenter", () => {
      const trx = p.trx_binlog || p.trx_applied || 0;
      tip.replaceChildren(
        el("div", { text: actMoment(p.ts * 1000) + " · " + len }),
        el("div", {}, el("b", { text: bytes(v) }), " " + T("of data")),
        el("div", { text: T("{trx} transactions, {rows} rows", { trx: fmtInt(trx), rows: fmtInt(p.rows_changed || 0) }) }),
        p.max_behind > 0 ? el("div", { text: Tn(p.max_behind, "up to {n} transaction behind", "up to {n} transactions behind") }) : null);
      tip.hidden = false;
      const cx = Math.max(80, Math.min(W - 80, x + bw / 2));
      tip.style.left = cx + "px";
      tip.style.top = Math.max(0, y - 8) + "px";
    });
    hover.addEventListener("mouseleave", () => { tip.hidden = true; });
    svg.appendChild(hover);
    if (i === busiest && W >= 520) {
      const bx = x + bw / 2;
      let anchor = "middle", lx = bx;
      if (bx - L < 110) { anchor = "start"; lx = x; }
      else if (W - R - bx < 110) { anchor = "end"; lx = x + bw; }
      svg.appendChild(sv("text", { class: "busiest-label", x: lx.toFixed(1), y: Math.max(11, y - 6).toFixed(1), "text-anchor": anchor,
        text: actToday(p.ts * 1000) ? T("busiest {time}", { time: actMoment(p.ts * 1000) }) : T("busiest {date}", { date: actMoment(p.ts * 1000) }) }));
    }
  });
  // In words what the eye finds first: the busiest bar, when and how much.
  let words = "";
  if (busiest >= 0) {
    const p = series[busiest];
    const when = actToday(p.ts * 1000) ? T("busiest {time}", { time: actMoment(p.ts * 1000) }) : T("busiest {date}", { date: actMoment(p.ts * 1000) });
    words = when + ": " + bytes(p.binlog_bytes) + " " + T("of data");
  }
  const said = el("p", { class: "vh", id: "act-chart-said", text: words });
  svg.setAttribute("aria-describedby", said.id);
  host.replaceChildren(svg, tip, said);
}

// Average bytes per occurrence of each weekday and hour in local time, over
// every hour of the counted span: an hour the agent sent nothing for counts
// as idle, and only a slot that never occurred in the span has no data. An
// hourly value is shared between the local hours it overlaps, in proportion,
// so that in zones with a half-hour offset each cell still means its own hour.
function actHeatCells(hourly, fromS, toS) {
  const sum = [], count = [];
  for (let d = 0; d < 7; d++) { sum.push(new Array(24).fill(0)); count.push(new Array(24).fill(0)); }
  const cell = (t) => [(t.getDay() + 6) % 7, t.getHours()];
  const hourStart = (ms) => { const t = new Date(ms); t.setMinutes(0, 0, 0); return t; };
  for (const t = hourStart(fromS * 1000); t.getTime() < toS * 1000; t.setHours(t.getHours() + 1)) {
    const [d, hr] = cell(t);
    count[d][hr] += 1;
  }
  for (const h of hourly) {
    const start = h.ts * 1000, end = start + HOUR_MS, v = h.binlog_bytes || 0;
    for (const t = hourStart(start); t.getTime() < end; t.setHours(t.getHours() + 1)) {
      const next = new Date(t.getTime());
      next.setHours(next.getHours() + 1);
      const part = (Math.min(end, next.getTime()) - Math.max(start, t.getTime())) / HOUR_MS;
      if (part <= 0) continue;
      const [d, hr] = cell(t);
      sum[d][hr] += v * part;
      // A value from before the counted span still makes its slot known.
      if (!count[d][hr]) count[d][hr] = 1;
    }
  }
  const avg = sum.map((row, d) => row.map((v, h) => (count[d][h] ? v / count[d][h] : null)));
  let max = 0;
  for (const row of avg) for (const v of row) if (v !== null && v > max) max = v;
  const level = (v) => (v === null || v <= 0 || max <= 0 ? 0 : Math.min(5, Math.ceil(5 * v / max)));
  return { avg, max, level };
}

// The span the hourly values stand for: the range's start (or the first
// value), not before counting began, up to now.
function actHeatSpan(s, hourly) {
  let from = actSeconds(s.since);
  if (!from) from = Math.min(...hourly.map((h) => h.ts));
  const tracked = actSeconds(s.tracked_from);
  if (tracked && tracked > from) from = tracked;
  return [from, Date.now() / 1000];
}

function actHeat(s) {
  const fig = $("#heat-fig");
  const hourly = (Array.isArray(s.hourly) ? s.hourly : []).filter((h) => h && actSeconds(h.ts) !== null);
  if (!hourly.length) { fig.hidden = true; return; }
  fig.hidden = false;
  const [from, to] = actHeatSpan(s, hourly);
  const { avg, level } = actHeatCells(hourly, from, to);
  const days = actWeekdays();
  const grid = el("div", { class: "heat-grid", role: "img", "aria-label": T("When it is busy") });
  let busiest = null;
  grid.appendChild(el("span", { class: "heat-corner" }));
  for (let h = 0; h < 24; h++) grid.appendChild(el("span", { class: "heat-hour", text: h % 3 === 0 ? String(h) : "" }));
  for (let d = 0; d < 7; d++) {
    grid.appendChild(el("span", { class: "heat-day", text: days[d] }));
    for (let h = 0; h < 24; h++) {
      const v = avg[d][h];
      const title = v === null ? T("{day} {h}:00, no data", { day: days[d], h: h })
        : T("{day} {h}:00 to {h2}:00, about {size} per hour", { day: days[d], h: h, h2: (h + 1) % 24 === 0 ? 24 : h + 1, size: bytes(v) });
      grid.appendChild(el("span", { class: "heat-cell h" + level(v) + (v === null ? " nodata" : ""), title: title, "data-d": d, "data-h": h }));
      if (v !== null && v > 0 && (!busiest || v > busiest.v)) busiest = { v: v, title: title };
    }
  }
  // The image's name says what the eye finds first: the busiest hour.
  if (busiest) grid.setAttribute("aria-label", T("When it is busy") + ". " + T("Busiest: {slot}", { slot: busiest.title }));
  const legend = el("div", { class: "heat-legend" }, el("span", { text: T("Less") }));
  for (let i = 0; i <= 5; i++) legend.appendChild(el("span", { class: "heat-cell h" + i }));
  legend.appendChild(el("span", { text: T("More") }));
  $("#heat").replaceChildren(grid, legend);
}

function actBar(frac) {
  return el("span", { class: "bar-track" }, el("span", { class: "bar-fill", style: "width:" + Math.max(0, Math.min(100, frac * 100)).toFixed(1) + "%" }));
}

function actLists(s) {
  const dbs = Array.isArray(s.databases) ? s.databases : [];
  const tables = Array.isArray(s.tables) ? s.tables : [];
  const dbBox = $("#db-bars"), tblBox = $("#tbl-bars");
  const last = actPhrase(s.range || act.range);
  if (!s.per_table_available && !dbs.length) {
    $("#where-sub").textContent = T("Per-table counts need MariaDB's userstat; the agent switches it on at start. Restart the agent if this stays empty.");
    dbBox.replaceChildren();
    tblBox.replaceChildren();
    $("#tbl-title").textContent = "";
    $("#tbl-sub").textContent = "";
    return;
  }
  $("#where-sub").textContent = s.tables_from
    ? T("Rows inserted, updated or deleted, by database, counted on {master} (the master): MariaDB does not count rows applied by replication. Pick one to see its tables.", { master: s.tables_from })
    : T("Rows inserted, updated or deleted, by database. Pick one to see its tables.");
  const all = dbs.reduce((a, d) => a + (d.rows || 0), 0);
  if (!dbs.length) dbBox.replaceChildren(el("p", { class: "muted", text: T("No rows changed {last}.", { last: last }) }));
  else {
    // Picking a database redraws the list under the keyboard: keep its place.
    const mark = qvFocusMark(dbBox);
    dbBox.replaceChildren(...dbs.map((d) => {
      const share = all > 0 ? (d.rows || 0) / all : 0;
      const pct = share * 100 < 1 ? "<1" : QV_NF.format(Math.round(share * 100));
      const chosen = act.db === d.db;
      const pick = () => { act.db = chosen ? null : d.db; actLists(act.stats); };
      return el("div", { class: "bar-row pick" + (chosen ? " chosen" : ""), role: "button", tabindex: "0", "aria-pressed": chosen ? "true" : "false", "data-db": d.db, "data-key": d.db,
        onclick: pick, onkeydown: (e) => { if (e.key === "Enter" || e.key === " ") { e.preventDefault(); pick(); } } },
        el("span", { class: "bar-name mono", text: d.db }), el("span", { class: "bar-num", text: Tn(d.rows || 0, "{n} row, {pct}%", "{n} rows, {pct}%", { pct: pct }) }), actBar(share));
    }));
    qvFocusBack(dbBox, mark, "main");
  }
  const shown = tables.filter((t) => act.db === null || t.db === act.db).slice(0, 15);
  const top = Math.max(1, ...shown.map((t) => t.rows || 0));
  $("#tbl-title").textContent = act.db !== null ? T("Busiest tables in {db}", { db: act.db }) : T("Busiest tables");
  $("#tbl-sub").textContent = act.db !== null ? T("Pick the database again to see all.") : T("Top {n} of all databases, {last}.", { n: shown.length, last: last });
  if (!shown.length) tblBox.replaceChildren(el("p", { class: "muted", text: T("Nothing changed.") }));
  else tblBox.replaceChildren(...shown.map((t) => el("div", { class: "bar-row" },
    el("span", { class: "bar-name mono", text: act.db !== null ? t.table : t.db + "." + t.table }),
    el("span", { class: "bar-num", text: Tn(t.rows || 0, "{n} row", "{n} rows") }), actBar((t.rows || 0) / top))));
}

// ---- wiring -----------------------------------------------------------------------

window.addEventListener("resize", () => { if (act.stats && document.body.getAttribute("data-tab") === "activity") actDraw(); });
// The role may arrive after the statistics: redraw when it changes.
qvEvery(() => { if (act.stats && actRole() !== act.role) actDraw(); }, 1000);
document.addEventListener("DOMContentLoaded", () => { actBuild(); actLoad(); });
