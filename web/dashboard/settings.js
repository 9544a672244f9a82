"use strict";
// The Settings tab: the about list and the agent's own updates.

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
