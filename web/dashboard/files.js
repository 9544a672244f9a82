"use strict";
// The Files tab: copies of web-server directories from the master to the
// replica. The replica does the work and has the numbers, so on a master
// under the console with exactly one replica the tab shows the replica's
// report and sends its actions there. It also publishes the one-line
// summary (pill, overview card, tab dot).

var qvFilesLine = null;
var fl = {
  own: null,        // this server's report
  rep: null,        // the only replica's report (master under the console)
  err: "",
  busy: false,
  adding: null,     // the add form's discovery while it is open
  speed: null,      // {dir, t, bytes, rate}
  unfolded: {},     // path -> true/false as the user chose
};

var FL_ZERO = "0001";

function flNever(t) { return !t || String(t).startsWith(FL_ZERO); }
function flShown() { return document.body.getAttribute("data-tab") === "files"; }
function flSets(r) { return (r && Array.isArray(r.sets)) ? r.sets.filter((s) => s && s.path) : []; }
function flSettings(r) {
  const s = (r && r.settings) || {};
  return {
    minutes: s.minutes > 0 ? s.minutes : 15,
    bin_days: s.bin_days >= 0 && s.bin_days !== null && s.bin_days !== undefined ? s.bin_days : 14,
    sets: Array.isArray(s.sets) ? s.sets.filter((x) => x && x.path).map((x) => ({ path: x.path, exclude: Array.isArray(x.exclude) ? x.exclude.slice() : [] })) : [],
  };
}

// Whose numbers are shown and where the actions go.
function flView() {
  const own = fl.own;
  if (own && own.role === "master" && fl.rep && CONSOLE_SRV !== undefined) {
    const name = own.replicas[0];
    return { r: fl.rep, server: name, replica: true, remote: true, name: name };
  }
  return { r: own, server: undefined, replica: !!own && own.role === "replica", remote: false };
}

// The other server of the pair: the master (on a replica) or the only replica.
function flOther() {
  const own = fl.own;
  if (!own) return null;
  if (own.role === "replica" && own.master) return own.master;
  if (own.role === "master" && Array.isArray(own.replicas) && own.replicas.length === 1) return own.replicas[0];
  return null;
}

function flDuration(s) {
  s = Number(s);
  if (!Number.isFinite(s)) return "?";
  if (s < 90) return T("{n} s", { n: Math.max(1, Math.round(s)) });
  if (s < 5400) return T("{n} min", { n: Math.round(s / 60) });
  return T("{n} h", { n: QV_NF1.format(s / 3600) });
}

function flBusyDir(s) { return qvFilesBusy(s); }
function flBadDir(s) { return qvFilesBad(s); }

// ---- loading ---------------------------------------------------------------

function flNextDelay() {
  const v = flView();
  const active = flSets(v.r).some(flBusyDir);
  if (active) return flShown() ? 2000 : 6000;
  return flShown() ? 15000 : 30000;
}

// While the add form is open or an action runs, nothing redraws the tab:
// the form keeps what was typed, ticked and focused.
async function flRead(current) {
  if (fl.adding || fl.busy) return flNextDelay();
  const own = await api("/files");
  if (!own || typeof own !== "object") throw new Error(T("empty answer"));
  let rep = null;
  if (CONSOLE_SRV !== undefined && own.role === "master" && Array.isArray(own.replicas) && own.replicas.length === 1) {
    try { rep = await api("/files", {}, own.replicas[0]); } catch (e) { rep = null; }
  }
  if (!current() || fl.adding || fl.busy) return current() ? flNextDelay() : 0;
  fl.own = own;
  fl.rep = rep;
  if (fl.err && Date.now() - fl.errAt > FL_ERR_MS) fl.err = "";
  flDraw();
  return flNextDelay();
}

// A failed read leaves the tab as it was and tries again at the usual pace.
var flLoop = qvLoop(flRead, 15000);
function flLoad() { return flLoop.run(); }
function flSchedule(ms) { flLoop.restart(ms); }

// ---- summary ---------------------------------------------------------------

function flSummary(v) {
  const sets = flSets(v.r);
  const n = sets.length;
  let text, s = "ok";
  if (!v.replica) text = Tn(n, "{n} directory offered to the replica", "{n} directories offered to the replica");
  else {
    const line = qvFilesSummary(sets, v.r.late);
    text = line.text;
    s = line.s;
  }
  return { n, text, s };
}

function flPublish(v) {
  const sum = flSummary(v);
  const own = fl.own;
  let master = null, replica = null;
  if (own.role === "replica") { master = own.master || null; replica = qvAbout && qvAbout.node ? qvAbout.node : (snap && snap.node ? snap.node.name : CONSOLE_SRV || null); }
  else if (own.role === "master") { master = qvAbout && qvAbout.node ? qvAbout.node : (snap && snap.node ? snap.node.name : CONSOLE_SRV || null); replica = (own.replicas || [])[0] || null; }
  qvFilesLine = sum.n ? { text: sum.text, s: sum.s, master, replica } : null;
  qvTabDot("dot-files", sum.s === "bad");
  qvStripPill("files", sum.n ? T("Site files") + ": " + sum.text : null, sum.s === "bad" ? "bad" : sum.s === "idle" ? "idle" : "");
}

// ---- drawing ---------------------------------------------------------------

function flDraw() {
  const box = $("#files-box");
  if (!box || !fl.own) return;
  const v = flView();
  flPublish(v);
  const sets = flSets(v.r);
  const minutes = flSettings(v.r).minutes;
  const mark = qvFocusMark(box);
  box.replaceChildren(
    el("h2", { class: "sec-title", text: T("Site files") }),
    el("p", { id: "files-text", class: "lead" }, ...flLead(v, minutes)),
    el("div", { id: "files-body" }, flRunNow(v, sets), flTiles(v, sets, minutes), flRuns(v), flDirs(v), flButtons(v, sets, minutes), fl.adding ? flAddForm(v) : null));
  qvFocusBack(box, mark, "main");
}

function flLead(v, minutes) {
  const out = [];
  const own = fl.own;
  if (v.remote) out.push(T("{replica} pulls the directories below from this server every {min} minutes. The databases are never behind by more than a moment; the files can be behind by up to one period.", { replica: v.name, min: minutes }));
  else if (own.role === "replica") out.push(T("This server pulls the directories below from {master} every {min} minutes. The databases are never behind by more than a moment; the files can be behind by up to one period.", { master: own.master || "?", min: minutes }));
  else if (own.role === "master") out.push(T("This server is the master: its replica pulls the directories below. After a switch of roles the direction turns by itself."));
  else out.push(T("Directories of the web server (site files, uploads) can be copied to the replica next to the databases. Nothing is copied while this server is in no replication pair."));
  const extra = [];
  if (v.replica && v.r.late) extra.push(el("span", { class: "bad-text", text: T("Late: a directory has gone more than two periods without a run that went through.") }));
  if (fl.err) extra.push(el("span", { class: "err", text: fl.err }));
  for (const e of extra) out.push(" ", e);
  return out;
}

// The run in progress: the first directory that runs, else one that waits.
function flRunNow(v, sets) {
  if (!v.replica) return null;
  const cur = sets.find((s) => s.running) || null;
  if (!cur && !sets.some((s) => s.queued)) { fl.speed = null; fl.saidRun = null; return null; }
  const p = (cur && cur.progress) || {};
  let frac = 0, line = "";
  if (cur && p.phase === "copy" && (p.files_total > 0 || p.bytes_total > 0)) {
    frac = p.bytes_total > 0 ? p.bytes_done / p.bytes_total : (p.files_total > 0 ? p.files_done / p.files_total : 0);
    line = T("{fd} of {ft} files, {bd} of {bt}", { fd: fmtInt(p.files_done || 0), ft: fmtInt(p.files_total || 0), bd: bytes(p.bytes_done || 0), bt: bytes(p.bytes_total || 0) });
    const rate = flMeasure(cur.path, p.bytes_done || 0);
    if (rate > 0) {
      line += " · " + T("{rate} per second", { rate: bytes(rate) });
      const left = ((p.bytes_total || 0) - (p.bytes_done || 0)) / rate;
      if (left > 5) line += " · " + T("about {t} left for this directory", { t: flDuration(left) });
    }
  } else if (cur && p.phase === "copy") {
    frac = 1;
    line = T("Nothing to fetch: this directory is up to date.");
  } else if (cur && p.phase === "compare") {
    line = T("Comparing with this server's copy.");
  } else {
    line = T("Reading the master's list of files.");
  }
  if (!cur || p.phase !== "copy") { if (!cur) fl.speed = null; }
  const pct = Math.max(0, Math.min(100, frac * 100));
  const lines = [el("p", { class: "fl-line", text: line })];
  if (sets.length > 1) {
    const done = sets.filter((s) => !s.running && !s.queued).length;
    const wait = sets.filter((s) => s.queued).length;
    lines.push(el("p", { class: "muted", text: T("{done} of {all} directories done in this run, {wait} waiting.", { done: done, all: sets.length, wait: wait }) }));
  }
  const title = cur ? T("Copying {dir}", { dir: cur.path }) : T("A run is starting");
  // The block is drawn again every 2 s; it is spoken only at its start and
  // at each quarter of a directory.
  const said = (cur ? cur.path : "") + "|" + Math.floor(pct / 25);
  if (said !== fl.saidRun) {
    fl.saidRun = said;
    qvSay(document.getElementById("files-say"), title + ": " + QV_NF.format(Math.round(pct)) + " %");
  }
  return el("section", { class: "panel fl-now" },
    el("h3", { id: "fl-now-title", text: title }),
    el("div", { class: "bar", role: "progressbar", "aria-labelledby": "fl-now-title", "aria-valuemin": "0", "aria-valuemax": "100", "aria-valuenow": String(Math.round(pct)) },
      el("span", { style: "width:" + pct.toFixed(1) + "%" })),
    el("p", { class: "fl-pct", text: QV_NF.format(Math.round(pct)) + " %" }),
    ...lines);
}

// Copy speed: restarts for a new directory; otherwise, more than 1.5 s after
// the last measurement, the new rate is averaged half and half with the old.
function flMeasure(dir, done, now) {
  now = now === undefined ? Date.now() : now;
  const sp = fl.speed;
  if (!sp || sp.dir !== dir) { fl.speed = { dir, t: now, bytes: done, rate: 0 }; return 0; }
  if (now - sp.t > 1500) {
    const rate = (done - sp.bytes) / ((now - sp.t) / 1000);
    sp.rate = sp.rate > 0 ? (sp.rate + rate) / 2 : rate;
    sp.t = now;
    sp.bytes = done;
  }
  return sp.rate;
}

function flTile(label, value, small) {
  return el("div", { class: "tile" }, el("div", { class: "tile-k", text: label }), el("div", { class: "tile-v", text: value }), small ? el("div", { class: "tile-s", text: small }) : null);
}

function flTiles(v, sets, minutes) {
  const tiles = [flTile(T("Directories"), fmtInt(sets.length), v.replica ? Tn(minutes, "every minute", "every {n} minutes") : "")];
  if (!v.replica) return el("div", { class: "tiles" }, ...tiles);
  const asOf = flAsOfTile(sets);
  const hasHistory = Array.isArray(v.r.history) || !!v.r.now;
  if (!hasHistory) return el("div", { class: "tiles" }, ...tiles, asOf);
  const known = sets.filter((s) => s.last && !s.last.stopped && s.last.bytes > 0);
  if (known.length) {
    let small = Tn(known.reduce((a, s) => a + (s.last.files || 0), 0), "{n} file", "{n} files");
    if (known.length < sets.length) small += " · " + T("{n} of {all} directories measured", { n: known.length, all: sets.length });
    tiles.push(flTile(T("Size on the master"), bytes(known.reduce((a, s) => a + s.last.bytes, 0)), small));
  } else tiles.push(flTile(T("Size on the master"), "?", T("known after the first run")));
  tiles.push(asOf);
  const runs = Array.isArray(v.r.history) ? v.r.history : [];
  const sumB = runs.reduce((a, r) => a + (r.bytes || 0), 0), sumF = runs.reduce((a, r) => a + (r.copied || 0), 0);
  tiles.push(flTile(T("Copied in 24 h"), bytes(sumB), Tn(sumF, "{n} file", "{n} files") + " · " + Tn(runs.length, "{n} run", "{n} runs")));
  const longest = runs.reduce((a, r) => (!a || (r.seconds || 0) > (a.seconds || 0) ? r : a), null);
  tiles.push(longest ? flTile(T("Longest run"), flDuration(longest.seconds || 0), clock(new Date(longest.start).getTime())) : flTile(T("Longest run"), "?", ""));
  const copying = runs.filter((r) => r.bytes > 0);
  const secs = copying.reduce((a, r) => a + (r.copy_seconds || 0), 0);
  if (copying.length && secs > 0) tiles.push(flTile(T("Copying speed"), bytes(copying.reduce((a, r) => a + r.bytes, 0) / secs) + "/s", T("while files were being fetched")));
  else tiles.push(flTile(T("Copying speed"), "?", copying.length ? T("measured from the next run that copies something") : T("no run has copied anything yet")));
  return el("div", { class: "tiles" }, ...tiles);
}

function flAsOfTile(sets) {
  if (sets.length && sets.every((s) => !flNever(s.as_of))) {
    const oldest = Math.min(...sets.map((s) => new Date(s.as_of).getTime()));
    return flTile(T("Files as of"), clock(oldest), ago(Number.isNaN(oldest) ? "?" : new Date(oldest).toISOString()) + " · " + T("the oldest directory"));
  }
  return flTile(T("Files as of"), "?", T("not every directory has been copied yet"));
}

function flRuns(v) {
  if (!v.replica || !Array.isArray(v.r.history) || !v.r.history.length) return null;
  const runs = v.r.history;
  const now = v.r.now ? new Date(v.r.now).getTime() : Date.now();
  const from = now - 24 * HOUR_MS;
  const max = Math.max(1, ...runs.map((r) => r.bytes || 0));
  const plot = el("div", { class: "fl-plot" });
  for (const r of runs) {
    const t = new Date(r.start).getTime();
    if (Number.isNaN(t)) continue;  // a run whose start cannot be read has no place on the axis
    const x = Math.max(0, Math.min(100, (t - from) / (24 * HOUR_MS) * 100));
    let tip = clock(t) + ", " + flDuration(r.seconds || 0) + ", " + Tn(r.copied || 0, "{n} file", "{n} files") + ", " + bytes(r.bytes || 0);
    if (r.removed > 0) tip += ", " + T("{n} moved to the bin", { n: fmtInt(r.removed) });
    const cls = "fl-run" + (r.not_ok ? " bad" : "") + ((r.bytes || 0) > 0 ? "" : " dot");
    const h = (r.bytes || 0) > 0 ? Math.max(4, (r.bytes / max) * 100) : 0;
    // Each run in words too: the red of a failed one included.
    const said = r.not_ok ? tip + ", " + T("a directory did not go through") : tip;
    plot.appendChild(el("span", { class: cls, role: "listitem", title: tip, style: "left:" + x.toFixed(2) + "%" + (h ? ";height:" + h.toFixed(1) + "%" : "") },
      el("span", { class: "vh", text: said })));
  }
  plot.setAttribute("role", "list");
  plot.setAttribute("aria-label", T("Runs in the last 24 hours"));
  return el("section", { class: "fl-runs" },
    el("h3", { text: T("Runs in the last 24 hours") }),
    el("p", { class: "muted", text: T("One bar per run; its height is the data copied. A run that found nothing new is a dot. Red: a directory did not go through.") }),
    el("div", { class: "fl-chart" }, el("span", { class: "fl-scale", text: bytes(max) }), plot),
    el("div", { class: "fl-axis" }, el("span", { text: clock(from) }), el("span", { text: clock(from + 12 * HOUR_MS) }), el("span", { text: T("now") })));
}

function flStopText(last) {
  const have = last.have || 0, gone = last.gone || 0;
  switch (last.code) {
    case "not_offered": return T("The master does not offer this directory. Add it on the master too: each server names the directory itself.");
    case "master_missing": return T("The directory is missing on the master. Nothing was changed here.");
    case "unreachable": return T("The master could not be reached. Nothing was changed here.");
    case "list": return T("The master's list of files did not arrive whole. Nothing was changed here; the next run tries again.");
    case "master_empty": return Tn(have, "The directory is empty on the master, and this server's copy holds {n} entry. A disk that is not mounted looks like this. Nothing was removed.", "The directory is empty on the master, and this server's copy holds {n} entries. A disk that is not mounted looks like this. Nothing was removed.");
    case "too_many": return T("{gone} of this server's {have} entries are no longer on the master. That is more than one run removes by itself. Nothing was changed.", { gone: fmtInt(gone), have: fmtInt(have) });
    default: return String(last.stopped || "");
  }
}

function flDirs(v) {
  const own = flSettings(fl.own);
  const viewed = flSettings(v.r);
  const sets = flSets(v.r);
  const paths = [];
  for (const s of own.sets) if (!paths.includes(s.path)) paths.push(s.path);
  for (const s of sets) if (!paths.includes(s.path)) paths.push(s.path);
  if (!paths.length) return el("section", { class: "fl-dirs" }, el("h3", { text: T("Directories") }), el("p", { class: "muted", text: T("No directories yet.") }));
  const rows = paths.map((path) => flDirRow(v, path, sets.find((s) => s.path === path) || { path }, own, viewed));
  return el("section", { class: "fl-dirs" }, el("h3", { text: T("Directories") }), el("div", { class: "fl-list" }, ...rows));
}

function flDirRow(v, path, s, own, viewed) {
  let state, dot = "ok";
  if (!v.replica) { state = fl.own.role === "master" ? T("Offered to the replica.") : T("Not copied: this server is in no replication pair now."); dot = fl.own.role === "master" ? "ok" : "idle"; }
  else if (s.running) { state = T("Copying now."); }
  else if (s.queued) { state = T("Waiting for its turn in this run."); dot = "idle"; }
  else if (flNever(s.as_of)) { state = T("Not copied yet."); dot = "idle"; }
  else state = T("Files as of {time} ({ago}).", { time: clock(new Date(s.as_of).getTime()), ago: ago(s.as_of) });
  const red = v.replica && flBadDir(s);
  if (red) dot = "bad";
  const last = s.last;
  const meta = [];
  if (v.replica && last && !last.stopped && last.bytes > 0) meta.push(bytes(last.bytes) + " · " + Tn(last.files || 0, "{n} file", "{n} files"));
  const details = [];
  if (v.replica && last) {
    if (last.stopped && flBusyDir(s)) details.push(el("p", { class: "muted", text: T("The last run stopped; this one is trying again.") }));
    else if (last.stopped) {
      details.push(el("p", { class: "bad-text", text: flStopText(last) }));
      if (last.needs_force) {
        details.push(el("p", {},
          el("button", { type: "button", class: "btn", disabled: flLocked() || flBusyDir(s), onclick: () => flSync(v, path, true), text: T("That is right: copy and remove") }),
          " ", el("span", { class: "muted", text: Tn(flSettings(v.r).bin_days, "Removed files go to the bin and stay there for {n} day.", "Removed files go to the bin and stay there for {n} days.") })));
      }
    } else {
      const started = new Date(last.started).getTime();
      const took = (new Date(last.finished).getTime() - started) / 1000;
      details.push(el("p", { text: T("Last run {time}, {took}: {copied} copied ({size}), {removed} moved to the bin.", { time: clock(started), took: flDuration(took), copied: fmtInt(last.copied || 0), size: bytes(last.copied_bytes || 0), removed: fmtInt(last.removed || 0) }) }));
    }
    if (!flBusyDir(s)) {
      const errs = Array.isArray(last.errors) ? last.errors : [];
      if (last.failed > 0) details.push(el("p", { class: "bad-text", text: Tn(last.failed, "{n} entry could not be written: {first}", "{n} entries could not be written, for example: {first}", { first: errs[0] || "?" }) }));
      if (last.changing > 0) details.push(el("p", { class: "muted", text: Tn(last.changing, "{n} file was changing while it was read; the next run takes it.", "{n} files were changing while they were read; the next run takes them.") }));
      if (last.skipped > 0) details.push(el("p", { class: "muted", text: Tn(last.skipped, "{n} socket, pipe or device on the master is not copied.", "{n} sockets, pipes or devices on the master are not copied.") }));
    }
  }
  const ownSet = own.sets.find((x) => x.path === path);
  const ex = (ownSet ? ownSet.exclude : ((viewed.sets.find((x) => x.path === path) || {}).exclude || [])).filter(Boolean);
  details.push(el("p", { class: "muted", text: ex.length ? T("Left out: {list}", { list: ex.join(", ") }) : T("Nothing is left out.") }));
  const busy = flLocked() || flBusyDir(s);
  details.push(el("p", { class: "fl-acts" },
    v.replica ? el("button", { type: "button", class: "btn", "data-key": "copy " + path, disabled: busy, onclick: () => flSync(v, path, false), text: T("Copy now") }) : null,
    el("button", { type: "button", class: "btn", "data-key": "stop " + path, disabled: busy, onclick: () => flStop(path), text: T("Stop copying this directory") })));
  const open = red || (fl.unfolded[path] === true);
  const d = el("details", { class: "fl-dir" + (red ? " bad" : ""), "data-path": path, open: open },
    el("summary", { "data-key": path, onclick: () => { if (!red) fl.unfolded[path] = !d.open; } },
      el("span", { class: "dot " + dot, "aria-hidden": "true" }),
      el("code", { class: "fl-path", text: path }),
      el("span", { class: "fl-state", text: state }),
      meta.length ? el("span", { class: "muted fl-size", text: meta.join(" ") }) : null),
    el("div", { class: "fl-detail" }, ...details));
  d.addEventListener("toggle", () => { if (!red) fl.unfolded[path] = d.open; });
  return d;
}

function flButtons(v, sets, minutes) {
  const row = el("div", { class: "fl-buttons" });
  if (!fl.adding) row.appendChild(el("button", { type: "button", id: "fl-add-open", class: "btn" + (sets.length || flSettings(fl.own).sets.length ? "" : " primary"), disabled: fl.busy, onclick: flOpenAdd, text: T("Add a directory") }));
  if (v.replica && sets.length) row.appendChild(el("button", { type: "button", class: "btn", disabled: flLocked() || sets.some((s) => s.running), onclick: () => flSync(v, "", false), text: T("Copy all now") }));
  if (sets.length) {
    const sel = el("select", { id: "fl-minutes", disabled: flLocked() });
    const opts = [5, 15, 30, 60];
    if (!opts.includes(minutes)) opts.push(minutes);
    for (const m of opts.sort((a, b) => a - b)) sel.appendChild(el("option", { value: String(m), selected: m === minutes, text: Tn(m, "every minute", "every {n} minutes") }));
    sel.addEventListener("change", () => flSetMinutes(Number(sel.value)));
    row.appendChild(el("label", { class: "fl-every" }, T("Time between runs"), " ", sel));
  }
  return row;
}

// ---- actions -----------------------------------------------------------------

// Actions wait while one runs or the add form is open (a redraw would wipe it).
function flLocked() { return fl.busy || !!fl.adding; }

// An action's error stays on the tab until the next action, the tab's
// next opening, or the first read a minute later.
var FL_ERR_MS = 60000;
async function flAct(fn, soonMs) {
  if (fl.busy) return;
  fl.busy = true;
  fl.err = "";
  flDraw();
  try { await fn(); } catch (e) { fl.err = e.message; fl.errAt = Date.now(); }
  fl.busy = false;
  flDraw();
  flSchedule(soonMs);
}

function flSync(v, path, force) {
  return flAct(async () => {
    const r = await api("/files/sync", { method: "POST", body: { path: path, force: !!force } }, v.server);
    if (r && typeof r === "object") { if (v.remote) fl.rep = r; else fl.own = r; }
  }, 1500);
}

// Saves this server's settings, changed by change(settings); with mirror,
// the other server gets the same change to its own settings.
async function flSave(change, mirror) {
  const mine = flSettings(fl.own);
  change(mine);
  const r = await api("/files/settings", { method: "POST", body: mine });
  if (r && typeof r === "object") fl.own = r;
  const other = mirror && CONSOLE_SRV !== undefined ? flOther() : null;
  if (!other) return;
  try {
    const theirs = flSettings(await api("/files", {}, other));
    change(theirs);
    const rr = await api("/files/settings", { method: "POST", body: theirs }, other);
    if (fl.rep && rr && typeof rr === "object" && fl.own.role === "master") fl.rep = rr;
  } catch (e) {
    const err = new Error(T("Saved here, but not on {name}: {why}. Add the directory there too.", { name: other, why: e.message }));
    err.savedHere = true;
    throw err;
  }
}

function flSetMinutes(m) {
  return flAct(() => flSave((s) => { s.minutes = m; }, true), 500);
}

function flStop(path) {
  return flAct(async () => {
    await flSave((s) => { s.sets = s.sets.filter((x) => x.path !== path); }, true);
    toast(T("No longer copied. The files stay where they are, on both servers."));
  }, 500);
}

// ---- adding a directory ------------------------------------------------------

async function flOpenAdd() {
  fl.adding = { found: [], exclude: [], from: null, loading: true };
  flDraw();
  const own = fl.own;
  const master = own && own.role === "replica" && CONSOLE_SRV !== undefined ? own.master : null;
  let d = null, from = null;
  if (master) { try { d = await api("/files/discover", {}, master); from = master; } catch (e) { d = null; } }
  if (!d) { try { d = await api("/files/discover"); } catch (e) { d = null; } }
  if (!fl.adding) return;
  fl.adding = {
    found: d && Array.isArray(d.found) ? d.found.filter((f) => f && f.path) : [],
    exclude: d && Array.isArray(d.default_exclude) ? d.default_exclude : [],
    from: from, loading: false,
  };
  flDraw();
  const first = $("#fl-add input");
  if (first) first.focus();
}

function flAddForm(v) {
  const a = fl.adding;
  const form = el("form", { id: "fl-add", class: "panel fl-add" });
  form.appendChild(el("h3", { text: T("Add a directory") }));
  if (a.loading) { form.appendChild(el("p", { class: "muted", text: T("Looking at the web server's configuration.") })); return form; }
  const named = flSettings(fl.own).sets.map((s) => s.path);
  const found = a.found.filter((f) => !named.includes(f.path));
  const own = fl.own;
  if (found.length) {
    form.appendChild(el("p", { text: a.from ? T("Directories the web server's configuration names on {name}, the master:", { name: a.from }) : T("Directories the web server's configuration names on this server:") }));
    const list = el("div", { class: "fl-found" });
    for (const f of found) {
      const note = f.problem ? T("cannot be copied as a whole: name the site's own directory") : (f.kind === "wordpress" ? "WordPress · " : "") + (f.from || "");
      list.appendChild(el("label", { class: "fl-check" + (f.problem ? " muted" : "") },
        el("input", { type: "checkbox", name: "found", value: f.path, disabled: !!f.problem }), " ",
        el("code", { text: f.path }), " ", el("span", { class: "muted", text: note })));
    }
    form.appendChild(list);
  } else if (own.role === "replica" && !a.from) {
    form.appendChild(el("p", { class: "muted", text: T("This server is the replica and its web server configuration names no site directories. The list of sites is on the master: open {name} and add the directories there, or type the directory below.", { name: own.master || "?" }) }));
  } else {
    form.appendChild(el("p", { class: "muted", text: T("No site directories were found in the Apache or nginx configuration of this server. Type the directory below.") }));
  }
  form.appendChild(el("label", { class: "fl-field" }, el("span", { text: T("Another directory (full path)") }),
    el("input", { type: "text", name: "path", class: "mono", placeholder: "/var/www/example", autocomplete: "off" })));
  form.appendChild(el("label", { class: "fl-field" }, el("span", { text: T("Left out (names or paths, separated by commas; * stands for any part of a name)") }),
    el("input", { type: "text", name: "exclude", class: "mono", value: a.exclude.join(", ") })));
  const other = flOther();
  if (CONSOLE_SRV !== undefined && other) {
    form.appendChild(el("label", { class: "fl-check" }, el("input", { type: "checkbox", name: "mirror", checked: true }), " ",
      T("Add the same on {name}, the other server of the pair", { name: other })));
  } else {
    form.appendChild(el("p", { class: "note" }, T("Add the same directory on the other server of the pair: a master hands out only what it names, a replica writes only where it names. On its command line: {cmd}", { cmd: "" }),
      el("code", { text: "sudo quorvantis files add /path" })));
  }
  form.appendChild(el("p", { class: "muted", text: T("The directory is copied to the same path on the replica. What is there now and not on the master goes to the bin.") }));
  form.appendChild(el("p", { class: "err", id: "fl-add-err", hidden: true }));
  form.appendChild(el("p", { class: "fl-acts" },
    el("button", { type: "submit", class: "btn primary", text: T("Add") }), " ",
    el("button", { type: "button", class: "btn", onclick: () => { fl.adding = null; flDraw(); qvFocusId("fl-add-open"); flSchedule(500); }, text: T("Cancel") })));
  form.addEventListener("submit", (e) => { e.preventDefault(); flSubmitAdd(form); });
  return form;
}

// The paths a submitted form names: ticked ones and the typed one, trimmed,
// without a trailing "/" and without repeats.
function flFormPaths(ticked, typed) {
  const out = [];
  for (const p of [...ticked, typed]) {
    let t = String(p || "").trim();
    while (t.length > 1 && t.endsWith("/")) t = t.slice(0, -1);
    if (t && !out.includes(t)) out.push(t);
  }
  return out;
}
function flSplitExcludes(text) { return String(text || "").split(",").map((s) => s.trim()).filter(Boolean); }

async function flSubmitAdd(form) {
  const errEl = form.querySelector("#fl-add-err");
  const ticked = [...form.querySelectorAll('input[name="found"]:checked')].map((i) => i.value);
  const paths = flFormPaths(ticked, form.querySelector('input[name="path"]').value);
  if (!paths.length) { errEl.textContent = T("Choose a directory or type one."); errEl.hidden = false; return; }
  const exclude = flSplitExcludes(form.querySelector('input[name="exclude"]').value);
  const mirrorBox = form.querySelector('input[name="mirror"]');
  const mirror = !!(mirrorBox && mirrorBox.checked);
  if (fl.busy) return;
  // The form stays as it is while the settings are saved, and stays open
  // with the error when saving here fails.
  const submit = form.querySelector('button[type="submit"]');
  fl.busy = true;
  submit.disabled = true;
  errEl.hidden = true;
  let saved = false;
  try {
    await flSave((s) => {
      for (const p of paths) if (!s.sets.some((x) => x.path === p)) s.sets.push({ path: p, exclude: exclude.slice() });
    }, mirror);
    saved = true;
  } catch (e) {
    // Saved here but not on the other server: the form's work is done, the error stays on the tab.
    if (e.savedHere) { saved = true; fl.err = e.message; fl.errAt = Date.now(); } else { errEl.textContent = e.message; errEl.hidden = false; }
  } finally {
    fl.busy = false;
    submit.disabled = false;
  }
  if (!saved) return;
  fl.adding = null;
  flDraw();
  // The form has closed: the focus goes back to the button that opened it.
  qvFocusId("fl-add-open");
  flSchedule(1500);
}

// ---- wiring ----------------------------------------------------------------------

window.addEventListener("qv-tab", (e) => {
  if (e.detail !== "files") return;
  fl.err = "";
  flLoad();
});
document.addEventListener("DOMContentLoaded", () => flLoad());
