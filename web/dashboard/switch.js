"use strict";
// Switching roles: the "Switch roles" box on the Roles tab (planned switch,
// takeover when the master is down, what a finished job did) and the alert
// bar under the header for what concerns the whole server (production being
// put back, this node replaced as master, writes held or frozen, a rejoin,
// a takeover this node made).

var sw = { state: null, confirming: false, boxKey: null, alertKey: null, busy: {}, typed: {} };

var SW_BOX_RECENT_MS = 600000;
var SW_REJOIN_RECENT_MS = 300000;
var SW_ROLLBACK_DONE_MS = 600000;
var SW_ROLLBACK_FAILED_MS = 1800000;

var SW_DAY_TIME = new Intl.DateTimeFormat(LOCALE, { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit", hourCycle: "h23" });

// Milliseconds of a time the agent sent (text or number), or NaN.
function swMs(t) {
  if (t === null || t === undefined || t === "") return NaN;
  return new Date(t).getTime();
}
function swAgo(t) { return Date.now() - swMs(t); }
function swDayTime(t) { const ms = swMs(t); return Number.isNaN(ms) ? "?" : SW_DAY_TIME.format(new Date(ms)); }
function swClockS(t) { const ms = swMs(t); return Number.isNaN(ms) ? "?" : clockS(ms); }
function swMyName() { return (snap && snap.node && snap.node.name) || ""; }

function swJobRunning(job) { return !!job && job.phase === "running"; }

// The job's log lines, then its error and warning on lines of their own.
function swLogLines(job) {
  const lines = (Array.isArray(job && job.log) ? job.log : []).map(String);
  if (job && job.error) lines.push(String(job.error));
  if (job && job.warning) lines.push(String(job.warning));
  return lines;
}

function swLogBlock(job, id) {
  const lines = swLogLines(job);
  return lines.length ? qvScrollable(el("pre", { class: "mono sw-log", id: id || null, text: lines.join("\n") }), T("Log")) : null;
}

// ---- polling ------------------------------------------------------------------

// Reads overlap (the timer, a started job): only the newest answer counts,
// so an older one cannot bring back what a newer one has ended.
async function swRead(current) {
  try {
    const s = await api("/replication/switch");
    if (!current()) return 0;
    sw.state = s && typeof s === "object" ? s : {};
  } catch (e) {
    // The agent may be restarting: the previous state stays.
    if (!current()) return 0;
  }
  swDraw();
  return swJobRunning(sw.state && sw.state.job) ? 1000 : 4000;
}
var swLoop = qvLoop(swRead, 4000);
function swPoll() { return swLoop.run(); }

function swDraw() {
  try { swDrawAlert(); } catch (e) { console.warn("switch alert: " + e); }
  try { swDrawBox(false); } catch (e) { console.warn("switch box: " + e); }
}

// Starts a job or action; a started job is followed at once. While one runs
// under a key, its button stays disabled (redraws included) and another
// click does nothing.
async function swStart(path, body, onDone, key) {
  key = key || path;
  if (sw.busy[key]) return;
  sw.busy[key] = true;
  swRedrawButtons();
  try {
    const r = await api(path, { method: "POST", body: body || {} });
    sw.confirming = false;
    sw.typed = {};  // a confirmation counts for one action only
    if (onDone) onDone(r);
    swPoll();
  } catch (e) {
    toast(e.message);
  } finally {
    delete sw.busy[key];
    swRedrawButtons();
  }
}

function swRedrawButtons() {
  swDraw();
}

// A confirmation field whose text survives redraws.
function swField(id, placeholder, label) {
  const field = el("input", { type: "text", id: id, autocomplete: "off", spellcheck: "false", placeholder: placeholder,
    "aria-label": label || null, value: sw.typed[id] || "" });
  field.addEventListener("input", () => { sw.typed[id] = field.value; });
  return field;
}

// ---- the box on the Roles tab ------------------------------------------------------

// The box is drawn again as the job moves: the focus stays where it was, a
// question takes it on its safe answer and hands it back when it closes.
function swDrawBox(force) {
  const box = document.getElementById("switch-box");
  if (!box) return;
  const mark = qvFocusMark(box);
  swDrawBoxIn(box, force);
  const next = sw.focusNext;
  sw.focusNext = null;
  if (!qvFocusId(next)) qvFocusBack(box, mark, "main");
}

function swDrawBoxIn(box, force) {
  const st = sw.state || {};
  const job = st.job || null;
  const link = curLink();
  const isReplica = !!link && link.local === "replica";
  const jobShown = !!job && job.kind !== "rejoin" && (swJobRunning(job) || swAgo(job.finished_at) < SW_BOX_RECENT_MS);
  const visible = isReplica || jobShown;
  const key = JSON.stringify([visible, link && link.local, link && link.master, link && link.peer_online,
    !!(link && link.io_running && link.sql_running), link && link.errant_count, sw.confirming, Object.keys(sw.busy),
    job && job.phase, swLogLines(job).length, job && job.kind,
    // A different job of the same kind and length is still another job.
    job && job.peer, job && job.finished_at, job && job.maybe_lost]);
  if (!force && key === sw.boxKey) return;
  sw.boxKey = key;
  box.replaceChildren();
  box.hidden = !visible;
  if (!visible) return;
  box.className = "sw-box";
  const text = el("div", { id: "switch-text" });
  const ctl = el("div", { id: "switch-ctl", class: "sw-ctl" });
  box.append(el("h2", { text: T("Switch roles") }), text, ctl);
  if (job && job.kind !== "rejoin") {
    const log = swLogBlock(job, "switch-log");
    if (log) box.append(log);
  }
  const line = (t, cls) => text.append(el("p", { class: cls || null, text: t }));

  if (swJobRunning(job) && job.kind !== "rejoin") {
    const name = job.peer || "?";
    if (job.kind === "failover") line(T("Taking over from {name}…", { name }));
    else if (job.kind === "rollback") line(T("Putting production back to an earlier moment; {name} blocks writes meanwhile…", { name }));
    else line(T("Switching roles with {name}…", { name }));
    return;
  }
  if (job && job.kind !== "rejoin" && job.phase !== "running" && !isReplica) {
    const name = job.peer || "?";
    if (job.kind === "rollback") {
      line(T("This node holds production as of the earlier moment and is the master. {name} copies the data from it; unless you asked it to stay a replica, it takes its role back when it is done.", { name }));
    } else if (job.kind === "failover") {
      if (job.maybe_lost) line(Tn(job.maybe_lost, "This node is the master now. Up to {n} transaction written on {name} may not have arrived here.",
        "This node is the master now. Up to {n} transactions written on {name} may not have arrived here.", { name }));
      else line(T("This node is the master now; every transaction {name} was last seen with arrived here.", { name }));
    } else {
      line(T("This node is the master now and {name} replicates from it. Point your applications to this server.", { name }));
    }
    return;
  }
  if (!isReplica) return;
  const me = link.replica, master = link.master;
  if (job && job.phase === "failed") line(T("The last attempt failed: {err}", { err: job.error || "?" }), "bad");
  if (link.peer_online) {
    line(T("Makes {me} the master and {master} its replica. {master} blocks writes for a few seconds while {me} applies everything, so no transaction is lost. Afterwards point your applications to {me}.", { me, master }));
    if (!sw.confirming) {
      const b = el("button", { type: "button", id: "sw-switch", class: "btn primary", text: T("Switch roles with {name}", { name: master }) });
      const running = link.io_running && link.sql_running;
      b.disabled = !running;
      b.addEventListener("click", () => { sw.confirming = true; sw.focusNext = "sw-no"; swDrawBox(true); });
      ctl.append(b);
      if (!running) ctl.append(el("p", { class: "muted", text: T("Replication must be running to switch without losing anything.") }));
      return;
    }
    const n = Number(link.errant_count) || 0;
    if (n) ctl.append(el("p", { class: "bad", text: Tn(n, "{me} has {n} transaction of its own, written while it was a replica. After the switch it becomes part of the data and is sent to {master}.",
      "{me} has {n} transactions of its own, written while it was a replica. After the switch they become part of the data and are sent to {master}.", { me, master }) }));
    ctl.append(el("p", { text: T("Applications writing to {master} get errors for a few seconds and must then write to {me}.", { me, master }) }));
    const yes = el("button", { type: "button", id: "sw-yes", class: "btn primary", text: T("Yes, switch roles") });
    yes.disabled = !!sw.busy["/replication/switchover"];
    yes.addEventListener("click", () => swStart("/replication/switchover", { peer: master }));
    const no = el("button", { type: "button", id: "sw-no", class: "btn", text: T("Cancel") });
    no.addEventListener("click", () => { sw.confirming = false; sw.focusNext = "sw-switch"; swDrawBox(true); });
    ctl.append(el("div", { class: "sw-btns" }, yes, no));
    return;
  }
  line(T("{master} does not answer. If it is down for good, {me} can take over now: it applies what already arrived and starts accepting writes. When {master} comes back it blocks its own writes, so there are never two masters.", { me, master }));
  const field = swField("sw-confirm", me);
  const go = el("button", { type: "button", id: "sw-promote", class: "btn danger", text: T("Promote {me} to master", { me }) });
  const promoting = !!sw.busy["/replication/failover"];
  const allow = () => { go.disabled = promoting || field.value.trim() !== me; };
  allow();
  field.addEventListener("input", allow);
  go.addEventListener("click", () => {
    if (field.value.trim() !== me) return;
    swStart("/replication/failover", { peer: master, confirm: field.value.trim() });
  });
  ctl.append(el("label", { class: "sw-field", for: "sw-confirm" }, el("span", { text: T("Type {me} to confirm", { me }) })),
    el("div", { class: "sw-btns" }, field, go));
}

// ---- the alert bar -----------------------------------------------------------------------

// The case of the alert bar that applies now: { tone, key, build(bar) }, or null.
function swAlertCase(st) {
  const job = st.job || null;
  const rb = st.rollback || null;
  let extra = null;
  if (rb && rb.phase !== "failed" && (rb.phase !== "announced" || st.frozen || st.fence)) {
    const name = rb.peer || "?";
    if (rb.phase === "done" && swAgo(rb.finished_at) < SW_ROLLBACK_DONE_MS) {
      return { tone: "good", key: ["rb-done", rb], build: (bar) => bar.append(
        el("h2", { text: T("Production was put back to an earlier moment") }),
        el("p", { text: rb.stay
          ? T("This node has the earlier data and replicates from {name}, which stays the master as asked. Switch the roles back from the Roles tab when you are ready.", { name })
          : T("This node has the earlier data and is the master again; {name} replicates from it.", { name }) }),
        el("p", { class: "sa-note", text: T("Kept of what was left behind: the full copy on {name} under the pinned marker “before going back”, the transactions as SQL in the only-here directory of this server's state directory (MariaDB 10.8 or newer), and both servers' former data directories next to the new ones.", { name }) })) };
    }
    if (rb.phase !== "done") {
      return { tone: "warn", key: ["rb", rb], build: (bar) => {
        bar.append(el("h2", { text: T("Production is being put back to an earlier moment") }));
        if (rb.phase === "announced") bar.append(el("p", { text: T("{name} started it at {when}. Writes on this node are blocked while {name} keeps the present state as a full copy and takes the earlier data.", { name, when: swClockS(rb.since) }) }));
        else if (rb.phase === "copying") bar.append(el("p", { text: T("{name} holds the earlier data and is the master for now. This node saves what is left behind and copies the data from {name}.", { name }) + " " + (rb.stay ? T("Then it stays a replica, as asked.") : T("Then it takes its role back.")) }));
        else if (rb.phase === "returning") bar.append(el("p", { text: T("This node has the earlier data. The roles are being switched back.") }));
        bar.append(el("p", { class: "sa-note", text: T("Nothing to do here: every step happens by itself, and writes are allowed again when this node has the earlier data and its role back.") }));
      } };
    }
  }
  if (rb && rb.phase === "failed" && swAgo(rb.finished_at) < SW_ROLLBACK_FAILED_MS) {
    extra = T("Putting production back did not finish on this node: {why}", { why: rb.error || "?" });
  }
  const withExtra = (c) => {
    if (!extra) return c;
    return { tone: c ? c.tone : "crit", key: [extra, c && c.key], build: (bar) => {
      bar.append(el("p", { class: "sa-extra", text: extra }));
      if (c) c.build(bar);
    } };
  };

  if (st.fence) {
    const f = st.fence;
    const name = f.by || "?";
    const rejoin = job && job.kind === "rejoin" ? job : null;
    return withExtra({ tone: "crit", key: ["fence", f, rejoin && rejoin.phase, swLogLines(rejoin).length], build: (bar) => {
      bar.append(el("h2", { text: T("{name} replaced this node as master", { name }) }),
        el("p", { text: T("Since {when} {name} is the master. Writes on this node are blocked (read_only), so applications cannot write to two masters.", { name, when: swDayTime(f.promoted_at) }) }));
      if (rejoin) { const log = swLogBlock(rejoin); if (log) bar.append(log); }
      if (swJobRunning(rejoin)) return;
      const n = Number(f.only_here) || 0;
      const btns = el("div", { class: "sw-btns" });
      if (n > 0) {
        bar.append(el("p", { text: Tn(n, "{n} transaction exists only on this node; {name} does not have it. To make this node a replica again, copy the data from {name}: the current data directory is kept aside, so nothing is deleted.",
          "{n} transactions exist only on this node; {name} does not have them. To make this node a replica again, copy the data from {name}: the current data directory is kept aside, so nothing is deleted.", { name }) }));
        const saved = f.saved || null;
        if (saved) {
          let t = Tn(Number(saved.count) || 0, "Saved as SQL: {n} transaction in {path} on this server. Read it before the copy; replay on {name} what should not be lost.",
            "Saved as SQL: {n} transactions in {path} on this server. Read it before the copy; replay on {name} what should not be lost.", { name, path: saved.path || "?" });
          if (saved.complete === false) t += " " + T("The file is not complete: older binary logs of this node were already removed.");
          bar.append(el("p", { text: t }));
        } else {
          bar.append(el("p", { text: T("The copy saves these transactions as an SQL file on this server before it replaces the data. You can also save them now and read them first.") }));
        }
        const copy = el("button", { type: "button", id: "sa-copy", class: "btn primary", text: T("Copy the data from {name}", { name }) });
        copy.addEventListener("click", () => { location.hash = "#/setup/" + encodeURIComponent(name) + "/4"; });
        const save = el("button", { type: "button", id: "sa-save", class: "btn", text: saved ? T("Save again") : T("Save them to a file"),
          disabled: !!sw.busy["/replication/only-here/save"] });
        save.addEventListener("click", () => swStart("/replication/only-here/save", {}, (r) => toast(T("Saved to {path}", { path: (r && r.path) || "?" }))));
        btns.append(copy, save);
      } else {
        bar.append(el("p", { text: T("Nothing is missing on {name}: this node can continue as its replica without copying anything.", { name }) }));
        const rj = el("button", { type: "button", id: "sa-rejoin", class: "btn primary", text: T("Rejoin as a replica of {name}", { name }) });
        rj.disabled = !!sw.busy["/replication/rejoin"];
        rj.addEventListener("click", () => swStart("/replication/rejoin", { peer: name }));
        btns.append(rj);
      }
      bar.append(btns);
    } });
  }
  if (st.hold) {
    const h = st.hold;
    const name = (Array.isArray(h.peers) ? h.peers : []).join(", ");
    const until = !!h.until;
    return withExtra({ tone: until ? "warn" : "crit", key: ["hold", h, qvAbout && qvAbout.node], build: (bar) => {
      bar.append(el("h2", { text: T("Writes on this node are on hold after a restart") }),
        el("p", { text: until
          ? T("This node was the master of {name} before its server restarted, and {name} could have taken over in the meantime. Writes wait until {name} answers and has not taken over, or until {when} at the latest.", { name, when: swDayTime(h.until) })
          : T("This node was the master of {name} before its server restarted, and {name} could have taken over in the meantime. Writes wait until {name} answers and has not taken over. They have been waiting since {when}.", { name, when: swDayTime(h.since) }) }),
        el("p", { class: "sa-note", text: T("If {name} is gone for good, or you have checked that it did not take over, you can open writes yourself. If it did take over, writes here would create two masters and lose data.", { name }) }));
      const need = (qvAbout && qvAbout.node) || "";
      const field = swField("sa-hold-confirm", need, T("Type {me} to confirm", { me: need || "?" }));
      const open = el("button", { type: "button", id: "sa-release", class: "btn danger", text: T("Allow writes now") });
      const releasing = !!sw.busy["/replication/hold/release"];
      const allow = () => { open.disabled = releasing || !need || field.value.trim() !== need; };
      allow();
      field.addEventListener("input", allow);
      open.addEventListener("click", () => {
        if (!need || field.value.trim() !== need) return;
        swStart("/replication/hold/release", { confirm: field.value.trim() }, () => toast(T("Writes are open on this node.")));
      });
      bar.append(el("div", { class: "sw-btns" }, field, open));
    } });
  }
  if (st.frozen && !swJobRunning(job)) {
    const fr = st.frozen;
    const name = fr.peer || "?";
    const reasons = {
      no_contact: T("{name} does not answer; it may have taken over.", { name }),
      took_over: T("{name} took over; this node is about to block its writes for good.", { name }),
      switching: T("The switch is still running on {name}.", { name }),
      not_replicating: T("{name} does not replicate from this node any more.", { name }),
    };
    const why = fr.why ? reasons[fr.why] || String(fr.why) : "";
    return withExtra({ tone: why ? "crit" : "warn", key: ["frozen", fr], build: (bar) => {
      bar.append(el("h2", { text: T("Writes on this node are blocked for a role switch with {name}", { name }) }));
      if (why) {
        bar.append(el("p", { text: T("The switch started at {when} and did not finish. This node allows writes again by itself, but only when {name} answers, still replicates from it and has not taken over. Two masters would be worse than a pause.", { name, when: swClockS(fr.since) }) + " " + why }));
      } else {
        bar.append(el("p", { text: T("The switch started at {when}. If it does not finish, this node checks on {name} by itself from {check}.", { name, when: swClockS(fr.since), check: swClockS(fr.check_at) }) }));
      }
    } });
  }
  if (job && job.kind === "rejoin" && (swJobRunning(job) || swAgo(job.finished_at) < SW_REJOIN_RECENT_MS)) {
    const name = job.peer || "?";
    return withExtra({ tone: job.phase === "failed" ? "crit" : "good", key: ["rejoin", job.phase, swLogLines(job).length], build: (bar) => {
      bar.append(el("h2", { text: job.phase === "done" ? T("This node replicates from {name} again", { name }) : T("Rejoining {name}", { name }) }));
      const log = swLogBlock(job);
      if (log) bar.append(log);
    } });
  }
  if (st.promotion && st.promotion.kind === "failover") {
    const p = st.promotion;
    const name = p.from || "?";
    return withExtra({ tone: "warn", key: ["promotion", p], build: (bar) => {
      bar.append(el("h2", { text: T("This node took over from {name}", { name }) }));
      let t = "";
      if (!p.last_master_pos) t = T("How many transactions did not arrive could not be measured.");
      else if (Number(p.maybe_lost) > 0) t = Tn(Number(p.maybe_lost), "Up to {n} transaction written on {name} may not have arrived here.", "Up to {n} transactions written on {name} may not have arrived here.", { name });
      bar.append(el("p", { text: (t ? t + " " : "") + T("When {name} comes back it blocks its own writes and shows how to rejoin.", { name }) }));
    } });
  }
  return withExtra(null);
}

function swDrawAlert() {
  const st = sw.state || {};
  const rb = st.rollback;
  document.body.setAttribute("data-rollback",
    rb && (rb.phase === "announced" || rb.phase === "copying" || rb.phase === "returning") ? "1" : "");
  const bar = document.getElementById("switch-alert");
  if (!bar) return;
  const c = swAlertCase(st);
  const key = JSON.stringify(c ? [c.tone, c.key, Object.keys(sw.busy)] : null);
  if (key === sw.alertKey) return;
  sw.alertKey = key;
  bar.replaceChildren();
  if (!c) { bar.hidden = true; bar.removeAttribute("data-tone"); sw.alertSaid = null; return; }
  bar.setAttribute("data-tone", c.tone);
  const inner = el("div", { class: "sa-in" });
  c.build(inner);
  bar.append(inner);
  bar.hidden = false;
  // The bar is rebuilt for every new log line; only a new headline is spoken.
  const said = [...inner.querySelectorAll(".sa-extra, h2, h2 + p")].map((e) => e.textContent).join(" ");
  if (said !== sw.alertSaid) {
    sw.alertSaid = said;
    qvSay(document.getElementById("switch-alert-say"), said);
  }
}

(function swStartPolling() {
  swPoll();
  qvEvery(() => swDrawBox(false), 2000);
})();
