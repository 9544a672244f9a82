"use strict";
// Messages: the bell in the header with its badge and panel. The agent
// records changes of state; this browser keeps the highest id it has seen
// ("qv-notices-seen"), and what is newer (and not "info") is unread.

var nt = { data: null };

var NT_DAY = new Intl.DateTimeFormat(LOCALE, { day: "numeric", month: "short", hour: "2-digit", minute: "2-digit", hourCycle: "h23" });

function ntSeen() {
  const v = Number(qvStoreGet("qv-notices-seen"));
  return Number.isFinite(v) ? v : 0;
}
function ntList(d, key) { return d && Array.isArray(d[key]) ? d[key].filter((e) => e && typeof e === "object") : []; }

var ntSeq = 0;
async function ntLoad() {
  const seq = ++ntSeq;
  try {
    const r = await qvFetchJSON(API_BASE + "/api/v1/events?limit=100");
    if (seq !== ntSeq || !r.ok) return;
    const d = r.body;
    if (!d || typeof d !== "object") return;
    nt.data = d;
    ntBell();
    if (!$("#notices").hidden) ntPanel();
  } catch (e) {
    // A failed read changes nothing.
  }
}

function ntUnread(d) {
  const seen = ntSeen();
  return ntList(d, "events").filter((e) => Number(e.id) > seen && e.level !== "info");
}

function ntBell() {
  const d = nt.data;
  const unread = ntUnread(d), open = ntList(d, "open");
  const bell = $("#bell"), badge = $("#bell-badge");
  const crit = open.some((e) => e.level === "crit") || unread.some((e) => e.level === "crit");
  const attention = Math.max(unread.length, open.length);
  bell.classList.toggle("crit", crit);
  bell.classList.toggle("warn", !crit && attention > 0);
  badge.hidden = attention === 0;
  badge.textContent = attention > 99 ? "99+" : String(attention);
  const label = attention > 0 ? T("Messages, {n} need attention", { n: attention }) : T("Messages");
  bell.setAttribute("aria-label", label);
  bell.title = label;
}

// How long a problem has been going on.
function ntFor(ms) {
  const s = Math.max(0, (Date.now() - ms) / 1000);
  if (s < 90) return T("for a minute");
  if (s < 5400) return T("for {n} min", { n: Math.round(s / 60) });
  if (s < 172800) return T("for {n} h", { n: Math.round(s / 3600) });
  return Tn(Math.round(s / 86400), "for {n} day", "for {n} days");
}

function ntTime(ms) {
  const d = new Date(ms);
  return d.toDateString() === new Date().toDateString() ? clock(ms) : NT_DAY.format(d);
}

function ntItem(e, unread, ongoing) {
  const dot = e.state === "resolved" ? "ok" : e.level === "crit" ? "crit" : e.level === "warn" ? "warn" : "unknown";
  const title = Tm(e.title_msg, e.title || "");
  const detail = Tm(e.detail_msg, e.detail || "");
  const level = e.state === "resolved" ? T("resolved") : e.level === "crit" ? T("critical") : e.level === "warn" ? T("warning") : T("information");
  return el("li", { class: "nt-item" + (unread ? " unread" : ""), "data-id": String(e.id) },
    el("span", { class: "dot " + dot, "aria-hidden": "true" }),
    // The dot's colour and the bold unread mark in words.
    el("span", { class: "vh", text: (unread ? T("unread") + ", " : "") + level + ": " }),
    el("div", {},
      el("p", { class: "nt-title" }, unread ? el("strong", { text: title }) : el("span", { text: title }),
        ongoing ? " " + T("(ongoing {for})", { for: ntFor(Number(e.ts) || Date.now()) }) : null),
      el("p", { class: "muted nt-when", text: ntTime(Number(e.ts) || 0) }),
      detail ? el("p", { class: "nt-detail", text: detail }) : null));
}

function ntPanel() {
  const d = nt.data;
  const events = ntList(d, "events"), open = ntList(d, "open");
  const seen = ntSeen();
  $("#notices-sub").textContent = events.length ? T("Kept for 90 days on this node") : "";
  const openBox = $("#notices-open");
  if (open.length) {
    openBox.replaceChildren(el("h3", { text: T("Needs attention") }), el("ol", {}, ...open.map((e) => ntItem(e, false, true))), el("h3", { text: T("History") }));
  } else openBox.replaceChildren();
  const list = $("#notices-list");
  if (!events.length) list.replaceChildren(el("li", { class: "muted", text: T("Nothing has happened yet. Changes of replication state will be listed here.") }));
  else list.replaceChildren(...events.map((e) => ntItem(e, Number(e.id) > seen && e.level !== "info", false)));
}

function ntOpen() {
  const panel = $("#notices");
  panel.hidden = false;
  $("#bell").setAttribute("aria-expanded", "true");
  ntPanel();
  panel.focus();
  const newest = ntList(nt.data, "events").reduce((a, e) => Math.max(a, Number(e.id) || 0), 0);
  if (newest > ntSeen()) qvStoreSet("qv-notices-seen", String(newest));
}

function ntClose(focusBell) {
  const panel = $("#notices");
  if (panel.hidden) return;
  panel.hidden = true;
  $("#bell").setAttribute("aria-expanded", "false");
  ntBell();
  if (focusBell) $("#bell").focus();
}

function ntStart() {
  const bell = $("#bell");
  if (!bell) return;
  bell.addEventListener("click", (e) => {
    e.stopPropagation();
    if ($("#notices").hidden) ntOpen(); else ntClose(false);
  });
  document.addEventListener("click", (e) => {
    const panel = $("#notices");
    if (!panel.hidden && !panel.contains(e.target) && !bell.contains(e.target)) ntClose(false);
  });
  document.addEventListener("keydown", (e) => { if (e.key === "Escape") ntClose(true); });
  ntLoad();
  qvEvery(ntLoad, 10000);
}

ntStart();
