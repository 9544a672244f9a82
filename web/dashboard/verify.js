"use strict";
// Data verification (Roles tab): the replica compares every table with the
// master, piece by piece, at the same point of the replication stream. The
// box shows only while this node is the replica of the chosen link.

var vf = { job: null, timer: null, busy: false, err: null, started: false };

var VF_WHEN = new Intl.DateTimeFormat(LOCALE, { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit", hourCycle: "h23" });

function vfShown() {
  const l = curLink();
  return !!l && l.local === "replica";
}
function vfRunning(j) { return !!j && (j.phase === "checking" || j.phase === "waiting"); }

// Read once when the box first shows, then every 2 s while a check runs.
async function vfReadOnce(current) {
  try {
    const r = await qvFetchJSON(API_BASE + "/api/v1/replication/verify");
    if (!current()) return 0;
    if (r.ok && r.body && typeof r.body === "object") vf.job = r.body;
  } catch (e) {
    // Nothing to show yet.
    if (!current()) return 0;
  }
  vfDraw();
  return vfRunning(vf.job) ? 2000 : 0;
}
var vfLoop = qvLoop(vfReadOnce, 2000);
function vfRead() { return vfLoop.run(); }

async function vfStart() {
  vf.busy = true;
  vf.err = null;
  vfDraw();
  try {
    const r = await qvFetchJSON(API_BASE + "/api/v1/replication/verify", {
      method: "POST", headers: { "Content-Type": "application/json", "X-QV": "1" }, body: "{}" });
    const body = r.body;
    if (!r.ok) {
      vf.err = body && body.error ? String(body.error) : T("Could not start");
    } else {
      if (body && typeof body === "object") vf.job = body;
      vfLoop.restart(1500);
    }
  } catch (e) {
    vf.err = e.message || T("Could not start");
  }
  vf.busy = false;
  vfDraw();
}

function vfDraw() {
  const box = $("#verify-box");
  if (!box) return;
  if (!vfShown()) { box.hidden = true; return; }
  box.hidden = false;
  const j = vf.job;
  const running = vfRunning(j);
  const again = j && j.phase && !running;
  const btn = el("button", { type: "button", id: "vf-go", class: "btn", disabled: vf.busy || running, onclick: vfStart,
    text: running ? T("Checking…") : again ? T("Verify again") : T("Verify data") });
  const parts = [el("h3", { text: T("Verify data") }),
    el("p", { class: "muted", text: T("Compares every table on this replica with the master, piece by piece, at exactly the same point of the replication stream. Replication keeps running; the master locks only a few thousand rows at a time for milliseconds.") })];
  if (vf.err) parts.push(el("p", { class: "bad-text", text: vf.err }));
  if (j && j.phase) parts.push(vfState(j));
  parts.push(el("p", {}, btn));
  // The button is disabled while a check runs: the focus waits on the page's
  // content and comes back to the button when it is enabled again.
  const mark = qvFocusMark(box);
  box.replaceChildren(...parts);
  qvFocusBack(box, mark, "main");
  vfSay(box, running);
}

// A check that runs is spoken at its start and at each quarter, its result
// once; what was there when the page opened is not spoken.
function vfSay(box, running) {
  const bar = box.querySelector('[role="progressbar"]');
  const result = box.querySelector(".vf-result p");
  let key = "", words = "";
  if (running && bar) {
    const pct = Number(bar.getAttribute("aria-valuenow")) || 0;
    key = "run " + Math.floor(pct / 25);
    words = T("Checking…") + " " + QV_NF.format(pct) + " %";
  } else if (result) {
    key = words = result.textContent;
  }
  if (vf.saidKey === undefined) { vf.saidKey = key; return; }
  if (key === vf.saidKey) return;
  vf.saidKey = key;
  if (words) qvSay(document.getElementById("verify-say"), words);
}

function vfState(j) {
  const m = j.master || {};
  const peer = j.peer || "?";
  if (vfRunning(j)) {
    let frac, line;
    if (j.phase === "checking") {
      frac = m.tables > 0 ? (m.tables_done || 0) / m.tables : 0;
      line = T("{peer}: table {done} of {all}{now}. {rows} rows so far.", { peer, done: fmtInt(m.tables_done || 0), all: fmtInt(m.tables || 0),
        now: m.current ? T(", now {t}", { t: m.current }) : "", rows: fmtInt(m.rows || 0) });
    } else {
      frac = m.chunks > 0 ? (j.chunks_arrived || 0) / m.chunks : 0;
      line = T("{peer} finished ({chunks} pieces, {rows} rows); waiting for replication to bring the last checksums here: {got} of {chunks}.",
        { peer, chunks: fmtInt(m.chunks || 0), rows: fmtInt(m.rows || 0), got: fmtInt(j.chunks_arrived || 0) });
    }
    const pct = Math.max(0, Math.min(100, frac * 100));
    return el("div", { class: "vf-run" },
      el("div", { class: "bar", role: "progressbar", "aria-label": T("Progress"), "aria-valuemin": "0", "aria-valuemax": "100", "aria-valuenow": String(Math.round(pct)) }, el("span", { style: "width:" + pct.toFixed(1) + "%" })),
      el("p", { class: "vf-line", text: line }));
  }
  if (j.phase === "failed") return el("div", { class: "vf-result" }, el("p", { class: "bad-text", text: T("The check did not finish") }), el("p", { class: "mono", text: String(j.error || "") }));
  const differing = Array.isArray(j.tables_differing) ? j.tables_differing : [];
  const diffs = Array.isArray(j.differences) ? j.differences : [];
  if (!differing.length) {
    const when = j.finished ? VF_WHEN.format(new Date(j.finished)) : "?";
    return el("div", { class: "vf-result" },
      el("p", { class: "good-text", text: Tn(m.tables || 0, "The table is identical to {peer}", "All {n} tables are identical to {peer}", { peer }) }),
      el("p", { class: "muted", text: T("{rows} rows in {chunks} pieces, checked {when}.", { rows: fmtInt(m.rows || 0), chunks: fmtInt(m.chunks || 0), when }) }));
  }
  const rows = differing.map((name) => {
    const pieces = diffs.filter((d) => d.db + "." + d.table === name);
    const missing = pieces.reduce((a, d) => a + Math.abs((d.master_rows || 0) - (d.replica_rows || 0)), 0);
    const tail = missing > 0 ? T(", {n} rows missing or extra", { n: fmtInt(missing) }) : T(", same row count, different content");
    return el("li", {}, el("code", { text: name }), ": " + Tn(pieces.length, "{n} piece differs", "{n} pieces differ") + tail);
  });
  return el("div", { class: "vf-result" },
    el("p", { class: "bad-text", text: Tn(differing.length, "{n} table differs from {peer}", "{n} tables differ from {peer}", { peer }) }),
    el("ul", { class: "vf-diffs" }, ...rows),
    el("p", { class: "muted", text: T("Something changed these rows on the replica outside replication (or the replica missed changes). Seed again to make the replica an exact copy; the current data is kept aside.") }));
}

// Whether to show the box follows the chosen link; the job is read once the
// box first shows.
qvEvery(() => {
  const box = $("#verify-box");
  if (!box) return;
  const want = vfShown();
  if (want && !vf.started) { vf.started = true; vfRead(); return; }
  if (want === box.hidden) vfDraw();
}, 1000);
