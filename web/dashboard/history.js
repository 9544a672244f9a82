"use strict";
// The History tab: what the replica keeps (full copies and the binary log
// since the oldest), how far back it reaches, markers, a second MariaDB built
// as of a chosen moment, putting production back to it, and the sizing of
// the budget with the button that turns keeping on. The history lives on the
// replica: under the console a master's page asks its replica.

var hist = {
  busy: {},                // actions under way, by key: their buttons stay disabled
  status: null, statusSrv: undefined, statusKnown: false,  // last status and the server that answered
  ownMarkers: [],          // made here, when the history is kept elsewhere
  job: null,               // last rollback job of the history server
  jobSrv: undefined,       // the server it was read from (undefined: this one)
  sizing: null, sizingErr: null, sizingSrv: undefined, sizingSeq: 0,
  every: 7, budget: 0, movedSlider: false, chosenEvery: false,
  moment: "", rbName: "", rbStay: false, rbOpen: false, markName: "",
  confirm: "",             // "clear" or "stop" while asked inline
  removing: false, dirOpen: false, dirValue: null,
  hiddenJob: "", rbAgain: null, errs: {}, sizingTimer: null, askedSrv: undefined, opened: false,
  said: null,              // what was last spoken of the jobs, to speak changes only
};

var QV_HIST_TIME = new Intl.DateTimeFormat(LOCALE, { dateStyle: "medium", timeStyle: "short" });
var QV_HIST_MIB = 1048576;

function histTime(text) {
  const d = new Date(text);
  return isNaN(d.getTime()) ? String(text || "") : QV_HIST_TIME.format(d);
}
function histMs(text) { const t = new Date(text).getTime(); return isNaN(t) ? null : t; }
function histOnTab() { return document.body.getAttribute("data-tab") === "history"; }

// The server that keeps the history: the replica of this master's link
// under the console, else this server (undefined).
function histServer() {
  if (CONSOLE_SRV === undefined) return undefined;
  const l = curLink();
  return l && l.local === "master" ? l.replica : undefined;
}
function histServerName() {
  if (hist.statusSrv !== undefined) return hist.statusSrv;
  return snap && snap.node ? snap.node.name : "";
}
function histEveryText(n) { return n === 1 ? T("every day") : T("every {n} days", { n: n }); }
function histCopies(n) { return Tn(n, "{n} full copy", "{n} full copies"); }
function histDays(n) { return Tn(n, "{n} day", "{n} days"); }

// ---- the agent's English errors, shown in the page's language -----------

var QV_HIST_ERRS = [
  [/needs at least (.+?): two full copies/, (m) => T("The history of this server needs at least {size}: two full copies and the binary log between them.", { size: m[1] })],
  [/^the disk has (.+?) free/, (m) => T("The disk has only {size} free.", { size: m[1] })],
  [/turn it off before removing what is kept/, () => T("The history is being kept: stop it before removing what is kept.")],
  [/turn it off before choosing another place/, () => T("The history is being kept: stop it before choosing another place (what is kept stays where it is).")],
  [/remove it first/, () => T("There is a second MariaDB from an earlier going back: remove it first.")],
  [/older than the oldest full copy/, () => T("That moment is older than the oldest full copy that is kept.")],
  [/older chain of the history/, () => T("That moment belongs to an older chain of the history, which this page cannot go back to; the manual says how to do it by hand.")],
  [/is in the future/, () => T("That moment is in the future.")],
  [/^the second MariaDB needs about (.+?) in (.+?), and (.+?) is free/, (m) => T("The second MariaDB needs about {need} in {dir}, and {free} is free.", { need: m[1], dir: m[2], free: m[3] })],
  [/^(\S+) is not installed on this server/, (m) => T("{tool} is not installed on that server.", { tool: m[1] })],
  [/a marker needs a name/, () => T("A marker needs a name.")],
  [/at most 80 characters/, () => T("The name of a marker is at most 80 characters.")],
];
// The directory form knows only these.
var QV_HIST_DIR_ERRS = [
  [/^give the whole path/, () => T("Give the whole path, starting with /.")],
  [/^(.+?) does not exist on this server/, (m) => T("{dir} does not exist on that server: make the directory first.", { dir: m[1] })],
  [/^(.+) is not a directory$/, (m) => T("{dir} is not a directory.", { dir: m[1] })],
  [/^(.+?) is inside MariaDB's data directory \((.+?)\)/, (m) => T("{dir} is inside MariaDB's data directory ({data}): MariaDB would take it for a database.", { dir: m[1], data: m[2] })],
  [/^the agent cannot write to (.+?): (.*)$/, (m) => T("The agent cannot write to {dir}: {why}", { dir: m[1], why: m[2] })],
  [/directory of its own/, () => T("The history needs a directory of its own, not /.")],
];

function histErrText(text, dirOnly) {
  const msg = String(text || "");
  for (const [re, show] of dirOnly ? QV_HIST_DIR_ERRS : QV_HIST_ERRS.concat(QV_HIST_DIR_ERRS)) {
    const m = re.exec(msg);
    if (m) return show(m);
  }
  return msg;
}

function histProblemText(p, st) {
  const args = { budget: bytes(st.budget), used: bytes(st.used) };
  const text = String(p.text || "");
  switch (p.code) {
    case "budget_small": return T("The disk allowed for the history ({budget}) does not hold another full copy ({used} used). The copies that are there stay; raise the budget to go on.", args);
    case "full": return T("The disk allowed for the history ({budget}) is used up by one copy and its binary log. Nothing more is kept until the budget is raised or the next copy replaces this one.", args);
    case "pinned": return T("The disk allowed for the history ({budget}) is used up, and the oldest copy is held by a pinned marker. Lift the pin or raise the budget.", args);
    case "copy_failed": return T("The full copy did not finish: {why}", { why: text.replace(/^the full copy did not finish: /, "") });
    case "no_binlog": return T("The binary log of the server cannot be read: {why}", { why: text });
    default: return text;
  }
}

function histMarkerName(m) {
  const name = String(m.name || "");
  if (!m.auto) return name;
  if (name === "before the role switch") return T("before the role switch");
  if (name === "before going back") return T("before going back");
  const up = /^before the update to (.+)$/.exec(name);
  return up ? T("before the update to {version}", { version: up[1] }) : name;
}

// ---- loading --------------------------------------------------------------

// The history server, falling back to this one when it does not answer.
async function histGet(path) {
  const hs = histServer();
  try {
    return { body: await api(path, null, hs), srv: hs };
  } catch (e) {
    if (hs === undefined) throw e;
    return { body: await api(path), srv: undefined };
  }
}

function histRollbackRunning() { return !!hist.job && hist.job.kind === "rollback" && hist.job.phase === "running"; }
function histRestoreBuilding(st) {
  const r = st && st.restore;
  return !!r && !["ready", "failed", "stopped"].includes(r.phase);
}

// One read of what the tab shows. The rollback job is read before the
// status: a job that ends between the two answers is then drawn as still
// running beside the newer status (and read again soon), never as finished
// beside the older status, which would offer the old second MariaDB again.
async function histRead(current) {
  const asked = histServer();
  hist.askedSrv = asked;
  const wasRunning = histRollbackRunning();
  const readJob = async (srv) => {
    try {
      const sw = await api("/replication/switch", null, srv);
      return { job: sw && sw.job && sw.job.kind === "rollback" ? sw.job : null, srv: srv };
    } catch (e) { return null; }  // a failed read keeps the last job
  };
  let job = await readJob(asked);
  // A job is followed on the server that runs it: putting production back
  // with the roles left switched moves the history to the other server
  // while the job, and its result, stay where they ran.
  if (job && !job.job && hist.job && hist.jobSrv !== asked) job = (await readJob(hist.jobSrv)) || job;
  let got = null;
  try { got = await histGet("/history"); } catch (e) { got = null; }
  // The history fell back to this server: its job is the one that counts.
  if (got && got.srv !== asked) job = await readJob(got.srv);
  let own = null;
  if (got && got.srv !== undefined) {
    try { own = await api("/history/markers"); } catch (e) { own = null; }  // the last list stays
  }
  if (!current()) return 0;
  if (got) {
    hist.status = got.body && typeof got.body === "object" ? got.body : null;
    hist.statusSrv = got.srv;
  } else {
    hist.status = null;  // an agent without the history: only the sizing is left
    hist.statusSrv = undefined;
  }
  hist.statusKnown = true;
  const st = hist.status;
  if (hist.statusSrv === undefined) hist.ownMarkers = [];
  else if (own) hist.ownMarkers = Array.isArray(own) ? own : (Array.isArray(own.markers) ? own.markers : []);
  if (st && job) { hist.job = job.job; hist.jobSrv = job.srv; }
  if (!st || !st.restore) hist.removing = false;
  if (st && st.enabled) {
    let again = false;
    if (!hist.movedSlider && st.budget > 0 && st.budget !== hist.budget) { hist.budget = st.budget; again = true; }
    if (!hist.chosenEvery && st.every > 0 && st.every !== hist.every) { hist.every = st.every; again = true; }
    if (again && histOnTab()) histLoadSizing();
  }
  // The sizing comes from where the history is (or would be) kept.
  if (hist.sizing && hist.sizingSrv !== hist.statusSrv && histOnTab()) histLoadSizing();
  // A job that has just ended is read once more at the quick pace, so that
  // whatever the history's own answer still lacked follows at once.
  const ended = wasRunning && !histRollbackRunning();
  try {
    histDrawUpper();
    histPill();
    if (hist.sizing) histDrawSizing();
  } catch (e) {
    console.warn("history: " + e);
  }
  let wait = 20000;
  if (histRollbackRunning() || ended) wait = 1500;
  else if (st && (st.run || histRestoreBuilding(st))) wait = 3000;
  if (!histOnTab() && !ended) wait = 300000;
  return wait;
}

var histLoop = qvLoop(histRead, 20000);
function histLoadStatus() { return histLoop.run(); }

async function histLoadSizing() {
  const seq = ++hist.sizingSeq;
  const q = "?every=" + hist.every + (hist.budget > 0 ? "&budget=" + Math.round(hist.budget) : "");
  try {
    const got = await histGet("/history/sizing" + q);
    if (seq !== hist.sizingSeq) return;
    hist.sizing = got.body;
    hist.sizingSrv = got.srv;
    hist.sizingErr = null;
  } catch (e) {
    if (seq !== hist.sizingSeq) return;
    hist.sizingErr = e.message;
  }
  histDrawSizing();
}

// One routine for the actions: clear the error line, send, read the status
// again; a failure goes to the action's error line (or a toast). While an
// action runs, the buttons of its busy key stay disabled through every
// redraw, and a second click sends nothing.
async function histAct(key, path, body, server, busyKey) {
  busyKey = busyKey || path;
  if (hist.busy[busyKey]) return false;
  hist.busy[busyKey] = true;
  if (key) hist.errs[key] = "";
  histRedrawUpper();
  try {
    await api(path, { method: "POST", body: body || {} }, server);
    delete hist.busy[busyKey];
    await histLoadStatus();
    return true;
  } catch (e) {
    delete hist.busy[busyKey];
    const text = histErrText(e.message);
    if (key) hist.errs[key] = text; else toast(text);
    histRedrawUpper();
    return false;
  }
}
function histBusy(busyKey) { return !!hist.busy[busyKey]; }
function histRedrawUpper() {
  try { histDrawUpper(); } catch (e) { console.warn("history: " + e); }
}

function histErrLine(key) {
  return el("p", { class: "err hist-err", hidden: !hist.errs[key], text: hist.errs[key] || "" });
}

// ---- pill under the pair's charts -------------------------------------

function histPill() {
  if (typeof qvPill !== "function") return;
  const st = hist.status;
  if (!st || !st.enabled) { qvPill("history", null); return; }
  if (st.problem) qvPill("history", T("History: needs a look"), "bad");
  else if (st.from) qvPill("history", T("History: back to {when}", { when: histTime(st.from) }), "good");
  else qvPill("history", T("History: the first copy is being taken"), "idle");
}

// ---- upper part: rollback, what is kept, going back, markers -------------

function histDrawUpper() {
  const box = histBox();
  const body = document.getElementById("hist-body");
  const text = document.getElementById("hist-text");
  // Typed values survive in hist; the focus and the caret are found again.
  const mark = qvFocusMark(box);
  const st = hist.status;
  text.replaceChildren();
  body.replaceChildren();
  // An agent without the history leaves only the sizing.
  text.hidden = hist.statusKnown && !st;
  if (!hist.statusKnown) { text.append(el("p", { class: "muted", text: T("Measuring…") })); return; }
  if (!st) return;
  const rb = histRollbackBlock();
  if (rb) text.append(rb);
  text.append(...histKept(st));
  const back = histGoingBack(st);
  if (back) body.append(back);
  const marks = histMarkers(st);
  if (marks) body.append(marks);
  box.hidden = false;
  const next = hist.focusNext;
  hist.focusNext = null;
  if (!qvFocusId(next)) qvFocusBack(box, mark, "main");
  histSay(st);
}

// Going back and putting production back are spoken as they change: the
// second MariaDB's line at each phase; the rollback's headline when it
// starts and ends, and each step it logs in between. What the tab showed
// when it opened is not spoken.
function histSay(st) {
  const r = st.restore;
  const j = hist.job && hist.job.kind === "rollback" ? hist.job : null;
  const log = j && Array.isArray(j.log) ? j.log.map(String) : [];
  const now = {
    restore: r ? [r.target, r.marker, r.phase].join("|") : "",
    job: j ? (j.peer || "") + "|" + (log[0] || "") : "", phase: j ? j.phase || "" : "", steps: log.length,
  };
  const was = hist.said;
  hist.said = now;
  if (!was) return;
  const words = [];
  const line = document.getElementById("hist-restore");
  if (now.restore && now.restore !== was.restore && line) words.push(line.textContent);
  const block = document.getElementById("hist-rb");
  if (now.job && block) {
    const sameJob = now.job === was.job;
    if (!sameJob || now.phase !== was.phase) {
      const head = block.querySelector(".hist-head");
      if (head) words.push(head.textContent);
      if (now.phase === "failed") words.push(histErrText(j.error));
    }
    if (now.phase === "running") words.push(...log.slice(sameJob ? was.steps : 0));
  }
  if (words.length) qvSay(document.getElementById("history-say"), words.join(". "));
}

function histUsageBar(parts, total, label) {
  const bar = el("div", { class: "hist-bar", role: "img", "aria-label": label });
  for (const [cls, n] of parts) {
    const pct = total > 0 ? Math.max(0, Math.min(100, (n / total) * 100)) : 0;
    bar.append(el("span", { class: "hist-seg " + cls, style: "width:" + pct.toFixed(1) + "%" }));
  }
  return bar;
}

function histLegend(items) {
  return el("p", { class: "hist-legend" }, ...items.map(([cls, text]) =>
    el("span", null, el("i", { class: "hist-key " + cls, "aria-hidden": "true" }), text)));
}

function histTook(c) {
  const s = (histMs(c.finished) - histMs(c.started)) / 1000;
  if (!(s >= 0)) return "?";
  return s < 90 ? Math.round(s) + " s" : Math.round(s / 60) + " min";
}

function histKept(st) {
  const out = [];
  const copies = Array.isArray(st.copies) ? st.copies : [];
  const dir = st.dir || "";
  if (!st.enabled) {
    out.push(el("p", { class: "hist-head" }, el("span", { class: "dot idle", "aria-hidden": "true" }),
      el("span", { text: T("The history is not being kept. Choose the disk for it below and turn it on.") })));
    if (copies.length || st.used > 0) {
      out.push(el("p", { text: T("Kept from before in {dir}: {copies}, {size}.", { dir: dir, copies: histCopies(copies.length), size: bytes(st.used) }) }));
      if (hist.confirm === "clear") {
        out.push(el("div", { class: "hist-ask" },
          el("p", { text: T("The copies and the binary log in {dir} will be deleted; there is no going back to what they held. The markers stay.", { dir: dir }) }),
          el("div", { class: "hist-acts" },
            el("button", { type: "button", class: "btn danger", id: "hist-clear-yes", text: T("Yes, remove"), disabled: histBusy("/history/clear"), onclick: async () => {
              hist.confirm = "";
              if (await histAct("clear", "/history/clear", {}, hist.statusSrv)) histLoadSizing();
            } }),
            el("button", { type: "button", class: "btn", id: "hist-clear-no", text: T("Cancel"), onclick: () => { hist.confirm = ""; hist.focusNext = "hist-clear"; histDrawUpper(); } }))));
      } else {
        out.push(el("div", { class: "hist-acts" }, el("button", { type: "button", class: "btn", id: "hist-clear",
          text: T("Remove what is kept"), onclick: () => { hist.confirm = "clear"; hist.focusNext = "hist-clear-no"; histDrawUpper(); } })));
      }
      out.push(histErrLine("clear"));
    }
    return out;
  }
  let dot = "idle", head = T("Nothing to go back to yet.");
  if (st.from) { dot = "good"; head = T("You can go back to {when}.", { when: histTime(st.from) }); }
  else if (st.run) head = T("The first full copy is being taken.");
  if (st.problem) dot = "crit";
  out.push(el("p", { class: "hist-head", id: "hist-head" }, el("span", { class: "dot " + dot, "aria-hidden": "true" }), el("span", { text: head })));
  out.push(el("p", { class: "lead", text: hist.statusSrv !== undefined
    ? T("Kept on {name}, the replica, in {dir}.", { name: hist.statusSrv, dir: dir }) : T("Kept in {dir}.", { dir: dir }) }));
  if (st.problem) out.push(el("p", { class: "err", id: "hist-problem", text: histProblemText(st.problem, st) }));
  if (st.broken) {
    out.push(el("p", { class: "hist-warn", text: String(st.broken).includes("production was put back")
      ? T("Production was put back to an earlier moment, so the history started a new chain with a new full copy. The chain before it is still kept: its markers below can be gone back to, as long as the budget holds its copies.")
      : T("The chain of binary log files broke and a new one was started with a new full copy: what is older can no longer be continued from.") }));
  }
  const label = T("{used} of {budget} used: {copies} {csize}, binary log {lsize}.", {
    used: bytes(st.used), budget: bytes(st.budget), copies: histCopies(copies.length), csize: bytes(st.copy_bytes), lsize: bytes(st.log_bytes) });
  out.push(histUsageBar([["h-copies", st.copy_bytes], ["h-log", st.log_bytes]], st.budget, label));
  out.push(el("p", { class: "hist-legend muted", text: label }));
  if (st.logs_until) out.push(el("p", { text: T("The binary log is kept up to {when}: every minute the agent adds what MariaDB has written since, also from the file it is still writing.", { when: histTime(st.logs_until) }) }));
  if (st.run) {
    out.push(el("p", { id: "hist-run", text: st.run.expected > 0
      ? T("A full copy is being taken: {done} of about {all} written.", { done: bytes(st.run.bytes), all: bytes(st.run.expected) })
      : T("A full copy is being taken: {done} written.", { done: bytes(st.run.bytes) }) }));
  } else if (st.next_copy) {
    out.push(el("p", { text: T("Next full copy: {when} ({every}).", { when: histTime(st.next_copy), every: histEveryText(st.every) }) }));
  }
  if (copies.length) {
    out.push(qvScrollable(el("div", { class: "hist-scroll" }, el("table", { class: "hist-table", id: "hist-copies" },
      el("thead", null, el("tr", null, el("th", { text: T("Full copy") }), el("th", { text: T("Size") }),
        el("th", { text: T("Before compression") }), el("th", { text: T("Took") }), el("th", { text: T("Place in the binary log") }))),
      el("tbody", null, ...copies.map((c) => el("tr", null,
        el("td", { text: histTime(c.finished) }), el("td", { class: "num", text: bytes(c.bytes) }),
        el("td", { class: "num", text: bytes(c.raw_bytes) }), el("td", { class: "num", text: histTook(c) }),
        el("td", null, el("code", { text: (c.file || "") + ":" + (c.pos === undefined ? "" : c.pos) }))))))), T("Full copies")));
  }
  if (hist.confirm === "stop") {
    out.push(el("div", { class: "hist-ask" },
      el("p", { text: T("Nothing more will be kept; what is kept stays in the directory.") }),
      el("div", { class: "hist-acts" },
        el("button", { type: "button", class: "btn danger", id: "hist-stop-yes", text: T("Yes, stop"), disabled: histBusy("/history/settings"), onclick: () => {
          hist.confirm = "";
          histAct("keep", "/history/settings", { enabled: false }, hist.statusSrv);
        } }),
        el("button", { type: "button", class: "btn", id: "hist-stop-no", text: T("Cancel"), onclick: () => { hist.confirm = ""; hist.focusNext = "hist-stop"; histDrawUpper(); } }))));
  } else {
    out.push(el("div", { class: "hist-acts" },
      el("button", { type: "button", class: "btn", id: "hist-copy-now", disabled: !!st.run || histBusy("/history/copy"), text: T("Take a full copy now"),
        onclick: () => histAct("keep", "/history/copy", {}, hist.statusSrv) }),
      el("button", { type: "button", class: "btn", id: "hist-stop", text: T("Stop keeping the history"),
        onclick: () => { hist.confirm = "stop"; hist.focusNext = "hist-stop-no"; histDrawUpper(); } })));
  }
  out.push(histErrLine("keep"));
  return out;
}

// ---- going back -------------------------------------------------------------

function histRestorePhase(p) {
  switch (p) {
    case "unpacking": return T("unpacking the full copy");
    case "preparing": return T("making the copy consistent");
    case "starting": return T("starting the second MariaDB");
    case "replaying": return T("applying the binary log up to the moment");
    case "removing": return T("removing it");
    default: return String(p || "");
  }
}

// "yyyy-mm-ddThh:mm" in local time, for a datetime-local field.
function histLocalField(ms) {
  const d = new Date(ms);
  const two = (n) => String(n).padStart(2, "0");
  return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + "T" + two(d.getHours()) + ":" + two(d.getMinutes());
}

// The earliest and latest moment to offer, and the preset.
function histMomentRange(st) {
  const from = histMs(st.from), now = histMs(st.now) || Date.now();
  const min = Math.ceil((from + 60000) / 60000) * 60000;
  const max = Math.floor(now / 60000) * 60000;
  return { min: min, max: max, preset: Math.max(min, Math.floor((now - HOUR_MS) / 60000) * 60000) };
}

// The master of the link that makes the history server a replica, if any.
function histMaster() {
  if (hist.statusSrv !== undefined) {
    const l = curLink();
    return l && l.local === "master" && l.replica === hist.statusSrv ? l.master : null;
  }
  const l = curLink();
  return l && l.local === "replica" ? l.master : null;
}

function histGoingBack(st) {
  const r = st.restore;
  const canBack = st.enabled && !!st.from;
  if (!r && !canBack) return null;
  const where = hist.statusSrv !== undefined ? T("on {name}", { name: hist.statusSrv }) : T("on this server");
  const sec = el("section", { class: "hist-sec", id: "hist-back" }, el("h2", { text: T("Go back") }));
  if (r) {
    const what = r.marker
      ? T("the marker “{name}” ({when})", { name: histMarkerName({ name: r.marker, auto: r.marker === "before going back" }), when: histTime(r.target) })
      : histTime(r.target);
    const sock = r.socket || "";
    let dot = "idle", line;
    if (r.phase === "ready") { dot = "good"; line = T("A second MariaDB with the database as of {what} is ready {where}.", { what: what, where: where }); }
    else if (r.phase === "failed") { dot = "crit"; line = T("Going back to {what} did not work: {why}", { what: what, why: histErrText(r.error) }); }
    else if (r.phase === "stopped") line = T("The second MariaDB with the database as of {what} is no longer running.", { what: what });
    else line = T("Building the database as of {what}: {phase}.", { what: what, phase: histRestorePhase(r.phase) });
    sec.append(el("p", { class: "hist-head", id: "hist-restore", "data-phase": r.phase || "" },
      el("span", { class: "dot " + dot, "aria-hidden": "true" }), el("span", { text: line })));
    if (r.phase === "ready") {
      sec.append(el("p", { text: r.exact ? T("It stops exactly after the marker's transaction.") : T("It stops at that second: transactions of the second itself are not in it.") }),
        el("p", { text: T("Reach it on that server, then take what you need:") }),
        qvScrollable(el("pre", { class: "hist-cmd" }, el("code", { text: "mariadb --socket=" + qvShellWord(sock) }), "\n",
          el("code", { text: "mariadb-dump --socket=" + qvShellWord(sock) + " DATABASE TABLE > table.sql" })), T("Commands")),
        el("p", { class: "muted", text: T("It listens on no network port, runs no replication and no events, and production is not touched. It uses disk and some memory until you remove it.") }));
    } else if (r.phase !== "failed" && r.phase !== "stopped") {
      sec.append(el("p", { class: "muted", text: T("A second MariaDB is being built next to production from a full copy and the binary log. Production is not touched.") }));
    }
    sec.append(el("div", { class: "hist-acts" }, el("button", { type: "button", class: "btn", id: "hist-remove", disabled: hist.removing,
      text: T("Stop it and remove its files"), onclick: async () => {
        hist.removing = true;
        // A refused removal can be tried again.
        if (!(await histAct("restore", "/history/restore/remove", {}, hist.statusSrv))) { hist.removing = false; histRedrawUpper(); }
      } })));
    sec.append(histErrLine("restore"));
    const master = histMaster();
    if (r.phase === "ready" && master && !histRollbackRunning()) sec.append(histPutBack(what, master));
    return sec;
  }
  const range = histMomentRange(st);
  if (!hist.moment) hist.moment = histLocalField(range.preset);
  const field = el("input", { type: "datetime-local", id: "hist-moment", step: "60", min: histLocalField(range.min),
    max: histLocalField(range.max), value: hist.moment, required: true });
  field.addEventListener("input", () => { hist.moment = field.value; });
  const form = el("form", { class: "hist-form", id: "hist-moment-form" },
    el("label", { for: "hist-moment", text: T("The moment to go back to") }),
    el("div", { class: "hist-row" }, field,
      el("button", { type: "submit", class: "btn primary", id: "hist-build", disabled: histBusy("/history/restore"), text: T("Build the database as of that moment") })));
  form.addEventListener("submit", (ev) => {
    ev.preventDefault();
    // The field on the page may be the one kept from an earlier drawing.
    const f = document.getElementById("hist-moment") || field;
    const t = new Date(f.value);
    if (!f.value || isNaN(t.getTime()) || !f.checkValidity()) return;
    histAct("restore", "/history/restore", { at: t.toISOString() }, hist.statusSrv);
  });
  const newest = (st.copies || [])[0];
  sec.append(el("p", { text: T("A second MariaDB is started {where}, next to production, with the database as it was at the moment you choose: to pull out a table or a row, or to look. Production is not touched.", { where: where }) }),
    form, histErrLine("restore"),
    el("p", { class: "muted", text: T("Or use “Go back to here” at a marker below. While it is there it needs about {size} of disk beside the history. Once it is ready you can also put production itself back to that moment.", { size: bytes(newest ? newest.raw_bytes : 0) }) }));
  return sec;
}

function histPutBack(what, master) {
  const replica = histServerName();
  const sec = el("div", { class: "hist-putback", id: "hist-putback" }, el("h3", { text: T("Put production back to this moment") }));
  if (!hist.rbOpen) {
    sec.append(el("p", { text: T("Both servers get the database as of {what}. Look at the second MariaDB first: what it holds is what production will hold.", { what: what }) }),
      el("div", { class: "hist-acts" }, el("button", { type: "button", class: "btn", id: "hist-rb-open", text: T("Put production back…"),
        onclick: () => { hist.rbOpen = true; hist.focusNext = "hist-rb-name"; histDrawUpper(); } })));
    return sec;
  }
  const name = el("input", { type: "text", id: "hist-rb-name", placeholder: master, autocomplete: "off", spellcheck: "false",
    autocapitalize: "off", value: hist.rbName });
  name.addEventListener("input", () => { hist.rbName = name.value; });
  const stay = el("input", { type: "checkbox", id: "hist-rb-stay", checked: hist.rbStay });
  stay.addEventListener("change", () => { hist.rbStay = stay.checked; });
  const go = el("button", { type: "submit", class: "btn danger", id: "hist-rb-go", disabled: histBusy("rollback"), text: T("Put production back now") });
  const form = el("form", { class: "hist-form", id: "hist-rb-form" },
    el("ul", { class: "hist-points" },
      el("li", { text: T("{master} blocks writes now and accepts them again only when it holds the earlier data. Applications that write to it wait that long: about as long as copying the whole database from one server to the other.", { master: master }) }),
      el("li", { text: T("Everything written after that moment leaves production. It is kept: a full copy in the history under the pinned marker “before going back”, the transactions as SQL on {master}, and both servers' present data directories next to the new ones.", { master: master }) }),
      el("li", { text: T("To undo this, go back to the marker “before going back” and put production back to it the same way.") })),
    el("label", { for: "hist-rb-name", text: T("Type the name of the master ({name}) to confirm", { name: master }) }),
    el("div", { class: "hist-row" }, name, go,
      el("button", { type: "button", class: "btn", id: "hist-rb-cancel", text: T("Cancel"), onclick: () => { hist.rbOpen = false; hist.focusNext = "hist-rb-open"; histDrawUpper(); } })),
    el("label", { class: "hist-check" }, stay, el("span", { text: T("Do not switch the roles back: {replica} stays the master afterwards", { replica: replica }) })),
    histErrLine("rollback"));
  form.addEventListener("submit", async (ev) => {
    ev.preventDefault();
    if (histBusy("rollback")) return;
    hist.busy.rollback = true;
    go.disabled = true;
    hist.errs.rollback = "";
    try {
      await api("/replication/rollback", { method: "POST", body: { peer: master, confirm: hist.rbName.trim(), stay: hist.rbStay } }, hist.statusSrv);
      delete hist.busy.rollback;
      hist.rbOpen = false;
      hist.rbName = "";
      await histLoadStatus();
      const block = document.getElementById("hist-rb");
      if (block) block.scrollIntoView({ block: "start" });
    } catch (e) {
      delete hist.busy.rollback;
      hist.errs.rollback = histErrText(e.message);
      histRedrawUpper();
    }
  });
  sec.append(form);
  return sec;
}

// ---- rollback block ---------------------------------------------------------

function histJobKey(j) { return (j.peer || "") + "|" + ((j.log || [])[0] || "") + "|" + (j.finished_at || ""); }

// Whether the server that keeps the history replicates again from the
// master it put back.
function histReplicaAgain(j) {
  const me = histServerName();
  return ((snap && snap.links) || []).some((l) => l.master === j.peer && l.replica === me);
}

function histRollbackBlock() {
  const j = hist.job;
  if (!j || j.kind !== "rollback") return null;
  const running = j.phase === "running";
  if (!running) {
    const end = histMs(j.finished_at);
    if (end === null || Date.now() - end > HOUR_MS) return null;
    if (hist.hiddenJob === histJobKey(j)) return null;
  }
  const master = j.peer || "";
  const box = el("div", { class: "hist-rb", id: "hist-rb", "data-phase": j.phase || "" });
  if (running) {
    box.classList.add("rb-warn");
    box.append(el("p", { class: "hist-head" }, el("span", { class: "dot warn", "aria-hidden": "true" }),
      el("strong", { text: T("Production is being put back to an earlier moment…") })),
      el("p", { text: T("{master} blocks writes meanwhile. Nothing to do here: the steps appear below as they happen. MariaDB on this server restarts once on the way.", { master: master }) }));
  } else if (j.phase === "failed") {
    box.classList.add("rb-crit");
    box.append(el("p", { class: "hist-head" }, el("span", { class: "dot crit", "aria-hidden": "true" }),
      el("strong", { text: T("Putting production back did not go through") })),
      el("p", { class: "err", text: histErrText(j.error) }));
  } else {
    box.classList.add("rb-good");
    const again = histReplicaAgain(j);
    hist.rbAgain = again;
    box.append(el("p", { class: "hist-head" }, el("span", { class: "dot good", "aria-hidden": "true" }),
      el("strong", { text: T("Production was put back to the earlier moment") })),
      el("p", { text: again
        ? T("Both servers hold the earlier data, and {master} is the master again; this server replicates from it.", { master: master })
        : T("This server took the earlier data and became the master; {master} copies the data from it by itself, and its page shows how far that is.", { master: master }) }));
    if (j.warning) box.append(el("p", { class: "hist-warn", text: j.warning }));
    box.append(el("p", { class: "muted", text: T("Kept of what was left behind: a full copy under the pinned marker “before going back” (going back to it undoes this), the transactions as SQL on {master}, and both servers' former data directories next to the new ones.", { master: master }) }));
  }
  if (Array.isArray(j.log) && j.log.length) box.append(el("pre", { class: "hist-log", text: j.log.join("\n") }));
  if (!running) {
    box.append(el("div", { class: "hist-acts" }, el("button", { type: "button", class: "btn link", text: T("Hide this"),
      onclick: () => { hist.hiddenJob = histJobKey(j); hist.focusNext = "main"; histDrawUpper(); } })));
  }
  return box;
}

// ---- markers ----------------------------------------------------------------

function histMarkerList(st) {
  const seen = new Set();
  const all = [];
  for (const m of Array.isArray(st.markers) ? st.markers : []) { seen.add(m.id); all.push(Object.assign({ fetched: true }, m)); }
  for (const m of hist.ownMarkers) if (!seen.has(m.id)) all.push(Object.assign({}, m, { fetched: false }));
  all.sort((a, b) => (histMs(b.at) || 0) - (histMs(a.at) || 0));
  return all.slice(0, 50);
}

function histMarkers(st) {
  const list = histMarkerList(st);
  if (!st.enabled && !list.length) return null;
  const sec = el("section", { class: "hist-sec", id: "hist-markers" }, el("h2", { text: T("Markers") }),
    el("p", { class: "muted", text: T("A marker names a moment to go back to, for example just before a deploy. It costs no disk. A pinned marker keeps the history that reaches it from being dropped.") }));
  const name = el("input", { type: "text", id: "hist-mark-name", maxlength: "80", placeholder: T("before the deploy"), value: hist.markName || "" });
  name.addEventListener("input", () => { hist.markName = name.value; });
  const form = el("form", { class: "hist-form" },
    el("label", { for: "hist-mark-name", text: T("Name of the marker") }),
    el("div", { class: "hist-row" }, name, el("button", { type: "submit", class: "btn", id: "hist-mark", disabled: histBusy("/history/markers"), text: T("Mark this moment") })));
  form.addEventListener("submit", async (ev) => {
    ev.preventDefault();
    const typed = (document.getElementById("hist-mark-name") || name).value;
    if (await histAct("mark", "/history/markers", { name: typed })) {
      hist.markName = "";
      const f = document.getElementById("hist-mark-name");
      if (f) f.value = "";
      histDrawUpper();
    }
  });
  sec.append(form, histErrLine("mark"));
  const from = histMs(st.from);
  const keeper = histServerName();
  const ul = el("ul", { class: "hist-marks", id: "hist-mark-list" });
  for (const m of list) {
    const at = histMs(m.at);
    const reach = m.reach !== undefined && m.reach !== null ? !!m.reach : from !== null && at !== null && at >= from;
    const notes = [];
    if (m.origin && m.origin !== keeper) notes.push(T("made on {name}", { name: m.origin }));
    if (m.auto) notes.push(T("automatic"));
    if (!m.fetched) notes.push(T("not yet fetched by the server that keeps the history"));
    if (st.enabled) {
      if (!reach) notes.push(T("older than what is kept"));
      else if (from !== null && at !== null && at < from) notes.push(T("from before production was put back"));
    }
    const acts = el("span", { class: "hist-mark-acts" });
    if (m.fetched && st.enabled && !st.restore && reach && !histRollbackRunning()) {
      acts.append(el("button", { type: "button", class: "btn", "data-act": "back", "data-key": "back " + m.id, text: T("Go back to here"), disabled: histBusy("/history/restore"),
        onclick: () => histAct("mark", "/history/restore", { marker: m.id }, hist.statusSrv) }));
    }
    if (m.fetched) {
      acts.append(el("button", { type: "button", class: "btn", "data-act": "pin", "data-key": "pin " + m.id, text: m.pinned ? T("Lift the pin") : T("Pin"), disabled: histBusy("pin " + m.id),
        onclick: () => histAct("mark", "/history/markers/pin", { id: m.id, pinned: !m.pinned }, hist.statusSrv, "pin " + m.id) }));
    }
    ul.append(el("li", { "data-id": String(m.id) },
      el("span", { class: "hist-mark-at", text: histTime(m.at) }),
      el("span", { class: "hist-mark-name" }, el("strong", { text: histMarkerName(m) }),
        m.fetched && m.pinned ? el("span", { class: "tag", text: T("pinned") }) : null,
        notes.length ? el("span", { class: "muted hist-notes", text: notes.join(" · ") }) : null),
      acts));
  }
  if (list.length) sec.append(ul);
  return sec;
}

// ---- lower part: sizing -------------------------------------------------

// The slider's top and step: 1 MiB doubled until the top spans at most 400
// steps, the top rounded up to a whole step.
function histSliderScale(sz, budget) {
  const want = Math.max((sz.slider_max > 0 ? sz.slider_max : sz.free_bytes) || 0, budget || 0, 64 * QV_HIST_MIB);
  let step = QV_HIST_MIB;
  while (want / step > 400) step *= 2;
  return { step: step, max: Math.ceil(want / step) * step };
}

function histSpan(days) {
  if (days >= 1) return histDays(Math.round(days));
  return Tn(Math.max(1, Math.round(days * 24)), "{n} hour", "{n} hours");
}

function histBox() {
  const box = document.getElementById("hist-box");
  if (!document.getElementById("hist-body")) {
    box.append(el("h1", { class: "sec-title", text: T("History") }),
      el("div", { id: "hist-text", class: "panel hist-upper" }), el("div", { id: "hist-body" }), el("section", { id: "hist-keep", class: "panel" }));
  }
  return box;
}

function histBuildSizing() {
  const keep = document.getElementById("hist-keep");
  if (keep.firstChild) return keep;
  const slider = el("input", { type: "range", id: "hist-budget", min: "0", step: String(QV_HIST_MIB), max: String(64 * QV_HIST_MIB) });
  slider.addEventListener("input", () => {
    hist.budget = Number(slider.value);
    hist.movedSlider = true;
    histDrawSizing();
    clearTimeout(hist.sizingTimer);
    hist.sizingTimer = setTimeout(histLoadSizing, 120);
  });
  const every = el("select", { id: "hist-every" }, ...[1, 3, 7].map((n) => el("option", { value: String(n), text: histEveryText(n) })));
  every.addEventListener("change", () => {
    hist.every = Number(every.value);
    hist.chosenEvery = true;
    histLoadSizing();
  });
  const keepBtn = el("button", { type: "button", class: "btn primary", id: "hist-keep-btn", hidden: true });
  keepBtn.addEventListener("click", histKeep);
  keep.append(el("p", { class: "lead", text: T("Full copies of the replica's data and its binary log, kept under a budget of disk, so the database as it was at any moment of the last days can be rebuilt, down to one transaction.") }),
    el("p", { id: "hist-sz-msg", class: "muted" }),
    el("p", { id: "hist-sz-replica", class: "muted", hidden: true }),
    el("div", { id: "hist-tiles", class: "hist-tiles" }),
    el("div", { id: "hist-dir" }),
    el("div", { class: "hist-controls", id: "hist-controls" },
      el("div", { class: "hist-ctl hist-ctl-budget" }, el("label", { for: "hist-budget", text: T("Disk for history") }),
        el("div", { class: "hist-row" }, slider, el("output", { id: "hist-budget-v", for: "hist-budget", class: "hist-bv" }))),
      el("div", { class: "hist-ctl" }, el("label", { for: "hist-every", text: T("Full copy") }), every)),
    el("div", { id: "hist-answer", "aria-live": "polite" }),
    el("div", { class: "hist-acts" }, keepBtn),
    el("p", { id: "hist-keep-err", class: "err", hidden: true }),
    el("div", { id: "hist-windows" }));
  return keep;
}

function histTile(label, value, sub) {
  return el("div", { class: "hist-tile" }, el("span", { class: "fig-l", text: label }), el("span", { class: "hist-tile-v", text: value }),
    el("span", { class: "muted hist-tile-s", text: sub }));
}

function histDrawSizing() {
  histBox();
  const keep = histBuildSizing();
  const sz = hist.sizing;
  const msg = document.getElementById("hist-sz-msg");
  msg.hidden = !!sz && !hist.sizingErr;
  if (!sz || hist.sizingErr) {
    msg.textContent = hist.sizingErr ? T("Could not measure this server: {err}", { err: hist.sizingErr }) : T("Measuring…");
    if (!sz) {
      for (const id of ["hist-tiles", "hist-dir", "hist-answer", "hist-windows"]) document.getElementById(id).replaceChildren();
      document.getElementById("hist-controls").hidden = true;
      return;
    }
  }
  document.getElementById("hist-controls").hidden = false;
  const rep = document.getElementById("hist-sz-replica");
  rep.hidden = hist.sizingSrv === undefined;
  rep.textContent = hist.sizingSrv === undefined ? "" : T("Measured on {name}, the replica: the history is kept there, so the master carries none of the work.", { name: hist.sizingSrv });

  const tiles = [];
  if (sz.copy_bytes > 0) tiles.push(histTile(T("One full copy"), bytes(sz.copy_bytes), T("{raw} before compression, as the last copy came out", { raw: bytes(sz.copy_raw_bytes) })));
  else tiles.push(histTile(T("Data and indexes"), bytes(sz.data_bytes), T("one full copy before compression")));
  if (sz.measured_days > 0 && sz.daily_avg > 0) {
    const span = histSpan(sz.measured_days);
    tiles.push(histTile(T("Binary log per day"), bytes(sz.daily_avg), sz.since_replica
      ? T("busiest day {size}, measured over {span} since this server started replicating", { size: bytes(sz.daily_max), span: span })
      : T("busiest day {size}, measured over {span}", { size: bytes(sz.daily_max), span: span })));
  } else {
    tiles.push(histTile(T("Binary log per day"), "?", T("not measured yet")));
  }
  tiles.push(histTile(T("Free space"), bytes(sz.free_bytes), sz.same_disk ? T("on the disk that holds MariaDB's data") : T("on a disk of its own, apart from MariaDB's data")));
  document.getElementById("hist-tiles").replaceChildren(...tiles);

  histDrawDir(sz);

  const budget = hist.budget > 0 ? hist.budget : (sz.budget || 0);
  const slider = document.getElementById("hist-budget");
  const scale = histSliderScale(sz, budget);
  if (document.activeElement !== slider) {
    slider.step = String(scale.step);
    slider.max = String(scale.max);
    slider.value = String(budget);
  }
  document.getElementById("hist-budget-v").textContent = bytes(budget);
  // The slider's value is read as a size, not as a count of bytes.
  document.getElementById("hist-budget").setAttribute("aria-valuetext", bytes(budget));
  const every = document.getElementById("hist-every");
  if (document.activeElement !== every) every.value = String(hist.every);

  histDrawAnswer(sz, budget);
  histDrawKeepButton(sz, budget);
  histDrawWindows(sz, budget);
  keep.hidden = false;
}

function histDrawDir(sz) {
  const box = document.getElementById("hist-dir");
  const st = hist.status;
  const kept = !!st && !!st.enabled;
  const dir = sz.dir || "";
  const out = [];
  const line = kept ? T("The history is kept in {dir}.", { dir: dir })
    : sz.dir_chosen ? T("The history would be kept in {dir}.", { dir: dir }) : T("The history would be kept in {dir} (the default place).", { dir: dir });
  const p = el("p", { class: "hist-dirline" }, el("span", { text: line }));
  if (!kept && !hist.dirOpen) p.append(" ", el("button", { type: "button", class: "btn link", id: "hist-dir-change", text: T("Change"),
    onclick: () => { hist.dirOpen = true; hist.dirValue = sz.dir_chosen ? dir : ""; hist.errs.dir = ""; histDrawDir(sz); const f = document.getElementById("hist-dir-input"); if (f) f.focus(); } }));
  out.push(p);
  if (kept) out.push(el("p", { class: "muted", text: T("To choose another place, stop keeping the history first; what is kept stays where it is.") }));
  if (sz.same_disk) out.push(el("p", { class: "hist-warn", text: T("That is the disk that holds MariaDB's data: if the disk is lost, the history goes with it, and copies compete with the database for the disk. A directory on another disk is the better place.") }));
  if (!kept && hist.dirOpen) {
    const input = el("input", { type: "text", id: "hist-dir-input", placeholder: "/mnt/backup/quorvantis-history", autocomplete: "off", spellcheck: "false", value: hist.dirValue || "" });
    input.addEventListener("input", () => { hist.dirValue = input.value; });
    const form = el("form", { class: "hist-form", id: "hist-dir-form" },
      el("label", { for: "hist-dir-input", text: T("Directory on this server, for example on another disk. It has to exist already.") }),
      el("div", { class: "hist-row" }, input,
        el("button", { type: "submit", class: "btn primary", text: T("Use this directory") }),
        sz.dir_chosen ? el("button", { type: "button", class: "btn", id: "hist-dir-default", text: T("Back to the default"), onclick: () => histChooseDir("") }) : null,
        el("button", { type: "button", class: "btn", text: T("Cancel"), onclick: () => { hist.dirOpen = false; histDrawDir(sz); } })),
      el("p", { class: "err", id: "hist-dir-err", hidden: !hist.errs.dir, text: hist.errs.dir || "" }));
    form.addEventListener("submit", (ev) => { ev.preventDefault(); histChooseDir(input.value); });
    out.push(form);
  }
  box.replaceChildren(...out);
}

async function histChooseDir(dir) {
  hist.errs.dir = "";
  try {
    await api("/history/settings", { method: "POST", body: { dir: dir } }, hist.sizingSrv);
    hist.dirOpen = false;
    hist.budget = 0;  // a new place: the agent's suggestion again
    hist.movedSlider = false;
    await histLoadSizing();
  } catch (e) {
    hist.errs.dir = histErrText(e.message, true);
    if (hist.sizing) histDrawDir(hist.sizing);
  }
}

function histDrawAnswer(sz, budget) {
  const box = document.getElementById("hist-answer");
  const use = sz.use || {};
  const everyText = histEveryText(hist.every);
  if (sz.days < 0) {
    qvReplaceIfChanged(box, el("p", { class: "hist-big", text: T("Not enough for the first copies.") }),
      el("p", { text: T("Going back at all takes {size} with a full copy {every}.", { size: bytes(use.total), every: everyText }) }));
    return;
  }
  const busy = sz.days_busy < sz.days
    ? T("{days} if every day were like the busiest one.", { days: histDays(Math.max(0, sz.days_busy)) })
    : T("The same even if every day were like the busiest one.");
  const free = Math.max(0, budget - (use.total || 0));
  const copies = histCopies(use.copies || 0);
  const label = T("{copies}: {csize}. Binary log: {lsize}. Unused: {free}.", { copies: copies, csize: bytes(use.copy_bytes), lsize: bytes(use.log_bytes), free: bytes(free) });
  qvReplaceIfChanged(box,
    el("p", { class: "hist-big", id: "hist-reach", text: sz.days >= 365 ? T("A year back or more") : T("About {days} back", { days: histDays(sz.days) }) }),
    el("p", { class: "muted", text: busy }),
    histUsageBar([["h-copies", use.copy_bytes], ["h-log", use.log_bytes]], budget, label),
    histLegend([["h-copies", copies + " " + bytes(use.copy_bytes)], ["h-log", T("binary log") + " " + bytes(use.log_bytes)], ["h-free", T("unused") + " " + bytes(free)]]));
}

function histDrawKeepButton(sz, budget) {
  const btn = document.getElementById("hist-keep-btn");
  const st = hist.status;
  const kept = !!st && !!st.enabled;
  const rounded = Math.round(budget);
  const same = kept && rounded === st.budget && hist.every === st.every;
  btn.hidden = !hist.statusKnown || !st || sz.days < 0 || same;
  btn.textContent = kept
    ? T("Change to {budget}, a full copy {every}", { budget: bytes(rounded), every: histEveryText(hist.every) })
    : T("Keep the history: {budget}, a full copy {every}", { budget: bytes(rounded), every: histEveryText(hist.every) });
}

async function histKeep() {
  const sz = hist.sizing;
  if (!sz) return;
  const btn = document.getElementById("hist-keep-btn");
  const err = document.getElementById("hist-keep-err");
  const budget = Math.round(hist.budget > 0 ? hist.budget : sz.budget);
  err.hidden = true;
  btn.disabled = true;
  try {
    await api("/history/settings", { method: "POST", body: { enabled: true, budget: budget, every: hist.every } }, hist.sizingSrv);
    hist.budget = budget;
    hist.movedSlider = false;
    hist.chosenEvery = false;
    await histLoadStatus();
    await histLoadSizing();
  } catch (e) {
    err.textContent = histErrText(e.message);
    err.hidden = false;
  }
  btn.disabled = false;
}

function histDrawWindows(sz, budget) {
  const box = document.getElementById("hist-windows");
  const rows = (Array.isArray(sz.windows) ? sz.windows : []).map((w) => el("tr", { class: w.total > budget ? "over" : null },
    el("td", { text: histDays(w.days) }),
    el("td", { class: "num", text: fmtInt(w.copies) + " × " + bytes(w.copies > 0 ? w.copy_bytes / w.copies : 0) }),
    el("td", { class: "num", text: bytes(w.log_bytes) }), el("td", { class: "num", text: bytes(w.total) }),
    el("td", { class: "num", text: bytes(w.total_busy) })));
  const c = Math.round((sz.copy_ratio || 0) * 100), l = Math.round((sz.log_ratio || 0) * 100);
  box.replaceChildren(el("h2", { text: T("What a window costs") }),
    qvScrollable(el("div", { class: "hist-scroll" }, el("table", { class: "hist-table", id: "hist-win-table" },
      el("thead", null, el("tr", null, el("th", { text: T("Back") }), el("th", { text: T("Full copies") }), el("th", { text: T("Binary log") }),
        el("th", { text: T("Together") }), el("th", { text: T("If every day were the busiest") }))),
      el("tbody", null, ...rows))), T("What a window costs")),
    el("p", { class: "muted", text: T("Rows in grey do not fit the disk chosen above.") }),
    el("p", { class: "muted", text: (sz.copy_bytes > 0 ? T("A full copy is counted at the size of the last one.")
      : T("A full copy is counted at {c}% of the data, an assumption until the first copy is taken.", { c: c })) + " " +
      (sz.log_measured ? T("The binary log is counted at {l}% of its size, measured on this replica's replication stream.", { l: l })
        : T("The binary log is counted at {l}% of its size, an assumption until this server has a number of its own.", { l: l })) }),
    el("p", { class: "muted", text: T("A restore next to production needs {size} more while it lasts: one copy unpacked. It is counted beside the disk for history.", { size: bytes(sz.restore_extra) }) }),
    el("p", { class: "muted", text: T("How often a full copy is taken does not change how exactly you can go back, only how long a restore takes and how much disk the copies use.") }));
}

// ---- start ------------------------------------------------------------------

// Which server keeps the history is known from the first snapshot: wait a
// little for it before asking.
async function histOpened() {
  hist.opened = true;
  histBox();
  histDrawUpper();
  for (let i = 0; !snap && i < 20; i++) await new Promise((res) => setTimeout(res, 250));
  histLoadStatus();
  histLoadSizing();
}
window.addEventListener("qv-tab", (e) => { if (e.detail === "history") histOpened(); });
qvView({
  name: "history",
  // A changed link can change the server that keeps the history.
  render() {
    if (hist.statusKnown && histOnTab() && histServer() !== hist.askedSrv) { histLoadStatus(); histLoadSizing(); }
    // The roles after putting production back come with the snapshot.
    else if (hist.job && hist.job.phase === "done" && histOnTab() && histReplicaAgain(hist.job) !== hist.rbAgain) histDrawUpper();
  },
});
// The first routing may open the tab before or after this script listens.
setTimeout(() => { if (histOnTab() && !hist.opened) histOpened(); }, 0);
setTimeout(() => { if (histOnTab() && !hist.opened) histOpened(); else histLoadStatus(); }, 1500);
