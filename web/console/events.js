"use strict";
// The bell in the header: the count of events not yet seen, the list of the
// latest events with a link to each one's dashboard, "mark as seen", and the
// alert settings with "Send a test event". Polls while the console's
// actions are shown (that is, while logged in).

(function () {
  const POLL_MS = 10000;
  const KINDS = [
    ["server_down", "A server stops answering"],
    ["server_up", "A server answers again"],
    ["pair_worse", "A pair gets worse"],
    ["pair_recovered", "A pair is healthy again"],
    ["pair_vanished", "A pair is no longer reported"],
    ["errant_writes", "Errant writes on a replica"],
    ["roles_changed", "The roles of a pair change"],
    ["flapping", "A summary when something keeps changing"],
  ];
  const CHANNELS = { log: "Event log", desktop: "Desktop", command: "Command", webhook: "Webhook" };

  let last = null;  // last events reply
  let timer = null;
  const byId = (id) => document.getElementById(id);

  // The console's API with the pages' time limit; failures carry the answer's "error".
  async function call(method, path, body) {
    const opts = { method: method, headers: { "Content-Type": "application/json", "X-QV": "1" } };
    if (method === "POST") opts.body = JSON.stringify(body === undefined ? {} : body);
    const r = await qvFetchJSON("/console/api" + path, opts);
    if (!r.ok) {
      const e = new Error(r.body && typeof r.body.error === "string" && r.body.error ? r.body.error : "HTTP " + r.status);
      e.status = r.status;
      throw e;
    }
    return r.body || {};
  }

  function loggedIn() {
    const acts = byId("acts");
    return acts && !acts.hidden;
  }

  // ---- the bell -------------------------------------------------------------

  function drawBell() {
    const bell = byId("bell");
    const count = byId("bell-count");
    const n = last ? last.unseen : 0;
    bell.hidden = !loggedIn();
    count.textContent = n > 99 ? "99+" : String(n);
    count.hidden = n === 0;
    const label = n === 0 ? T("Events") : Tn(n, "{n} event not seen", "{n} events not seen");
    bell.setAttribute("aria-label", label);
    bell.title = label;
    bell.classList.toggle("has-new", n > 0);
  }

  async function poll() {
    clearTimeout(timer);
    try {
      if (loggedIn()) {
        last = await call("GET", "/events?limit=100");
        if (byId("events-dlg").open) drawList();
      }
    } catch (e) {
      // The console page shows the gate on its own; the bell just waits.
    }
    try { drawBell(); } catch (e) { /* one view's error never stops the polling */ }
    timer = setTimeout(poll, qvPace(POLL_MS));
  }

  // ---- the list -------------------------------------------------------------

  function when(ms) {
    const d = new Date(ms);
    return d.toLocaleString(document.documentElement.lang || undefined,
      { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit", second: "2-digit" });
  }

  function subject(e) {
    if (e.server) return e.server;
    if (e.master || e.replica) return e.master + " \u2192 " + e.replica;
    return T("Console");
  }

  function stateClass(e) {
    if (e.state === "crit" || e.state === "down" || e.state === "gone") return "bad";
    if (e.state === "warn") return "warn";
    if (e.state === "ok" || e.state === "up") return "ok";
    return "idle";
  }

  function drawList() {
    const list = byId("events-list");
    list.replaceChildren();
    const events = last ? last.events : [];
    byId("events-empty").hidden = events.length > 0;
    byId("events-seen").disabled = !last || last.unseen === 0;
    for (const e of events) {
      const fresh = e.seq > last.seen;
      const row = el("li", { class: "ev " + stateClass(e) + (fresh ? " new" : "") },
        el("span", { class: "ev-dot", "aria-hidden": "true" }),
        el("div", { class: "ev-body" },
          el("div", { class: "ev-head" },
            el("b", { text: subject(e) }),
            el("time", { datetime: new Date(e.at).toISOString(), text: when(e.at) })),
          el("div", { class: "ev-text", text: Tm(e.msg, e.text) }),
          e.detail ? el("div", { class: "ev-detail", text: e.detail }) : null),
        e.link ? el("a", { class: "btn link", href: e.link, text: T("Open dashboard") }) : null);
      list.appendChild(row);
    }
  }

  function openList() {
    drawList();
    byId("events-dlg").showModal();
  }

  async function markSeen() {
    if (!last || last.events.length === 0) return;
    try {
      const r = await call("POST", "/events/seen", { seq: last.events[0].seq });
      last.seen = r.seen;
      last.unseen = r.unseen;
      drawList();
      drawBell();
    } catch (e) {
      byId("events-err").textContent = e.message;
      byId("events-err").hidden = false;
    }
  }

  // ---- settings ---------------------------------------------------------------

  function drawKinds(kinds) {
    const box = byId("al-kinds");
    box.replaceChildren();
    for (const [kind, label] of KINDS) {
      const input = el("input", { type: "checkbox", id: "al-k-" + kind, name: kind });
      input.checked = kinds[kind] !== false;
      box.appendChild(el("label", { class: "check", for: "al-k-" + kind }, input, " ", T(label)));
    }
  }

  async function openSettings() {
    const err = byId("al-err");
    err.hidden = true;
    byId("al-results").replaceChildren();
    try {
      const s = await call("GET", "/alerts");
      drawKinds(s.kinds || {});
      byId("al-interval").value = String(s.interval_s);
      byId("al-command").value = s.command_option || s.command || "";
      byId("al-command").disabled = !!s.command_option;
      byId("al-command-opt").hidden = !s.command_option;
      byId("al-command-opt").textContent = s.command_option ? T("Set when the console was started (--on-event).") : "";
      byId("al-webhook").value = s.webhook || "";
      if (byId("events-dlg").open) byId("events-dlg").close();
      byId("alerts-dlg").showModal();
    } catch (e) {
      byId("events-err").textContent = e.message;
      byId("events-err").hidden = false;
    }
  }

  function formSettings() {
    const kinds = {};
    for (const [kind] of KINDS) kinds[kind] = byId("al-k-" + kind).checked;
    const s = { kinds: kinds, interval_s: Number(byId("al-interval").value), webhook: byId("al-webhook").value.trim() };
    if (!byId("al-command").disabled) s.command = byId("al-command").value.trim();
    return s;
  }

  async function saveSettings(ev) {
    ev.preventDefault();
    const err = byId("al-err");
    err.hidden = true;
    try {
      await call("POST", "/alerts", formSettings());
      byId("alerts-dlg").close();
    } catch (e) {
      err.textContent = e.message;
      err.hidden = false;
    }
  }

  async function sendTest() {
    const err = byId("al-err");
    const out = byId("al-results");
    err.hidden = true;
    out.replaceChildren(el("li", { text: T("Sending a test event\u2026") }));
    const btn = byId("al-test");
    btn.disabled = true;
    try {
      // What the form shows is what the test uses.
      await call("POST", "/alerts", formSettings());
      const r = await call("POST", "/alerts/test", {});
      out.replaceChildren();
      for (const c of r.results || []) {
        out.appendChild(el("li", { class: c.ok ? "ok" : "bad" },
          el("b", { text: T(CHANNELS[c.channel] || c.channel) + ": " }), c.text));
      }
      poll();
    } catch (e) {
      out.replaceChildren();
      err.textContent = e.message;
      err.hidden = false;
    } finally {
      btn.disabled = false;
    }
  }

  function init() {
    byId("bell").addEventListener("click", openList);
    byId("events-seen").addEventListener("click", markSeen);
    byId("events-settings").addEventListener("click", openSettings);
    byId("al-form").addEventListener("submit", saveSettings);
    byId("al-test").addEventListener("click", sendTest);
    for (const b of document.querySelectorAll("#events-dlg [data-close], #alerts-dlg [data-close]")) {
      b.addEventListener("click", () => b.closest("dialog").close());
    }
    // The bell shows as soon as the actions do (after login).
    new MutationObserver(() => { drawBell(); if (loggedIn() && !last) poll(); })
      .observe(byId("acts"), { attributes: true, attributeFilter: ["hidden"] });
    // A page that was hidden (and so polled slowly) asks at once when it shows again.
    qvOnShown(poll);
    poll();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", init);
  else init();
})();
