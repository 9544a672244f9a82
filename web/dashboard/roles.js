"use strict";
// The Roles tab: replication facts, the replica guard and seeding a replica.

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
  if (!tech.firstChild) tech.append(el("details", { class: "roles-tech" }, el("summary", { text: T("Technical details") }), el("dl", { class: "facts mono-dd" })));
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
    el("div", { id: "seed-progress", class: "roles-progress", hidden: true },
      el("div", { class: "bar", role: "progressbar", "aria-valuemin": "0", "aria-valuemax": "100", "aria-labelledby": "seed-progress-text" }, el("span")),
      el("p", { class: "muted", id: "seed-progress-text" })),
    qvScrollable(el("pre", { id: "seed-log", class: "roles-log mono", hidden: true }), T("Log")));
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
    let mark = i < at ? "done" : i === at ? (failed ? "failed" : "now") : null;
    if (job.phase === "replicating") mark = "done";
    const li = qvPhasePill(key, qvSeedPhaseLabel(key), mark);
    if (job.phase === "replicating" && i === order.length - 1) li.classList.add("now");
    return li;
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
