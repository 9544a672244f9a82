"use strict";
// The console page: the password gate, the fleet (pairs, topology, servers)
// refreshed every 5 seconds, and the dialogs for adding servers, starting a
// replication, changing the password and confirming a removal.

var qvFilesLines = {};
var qvPairHref = null;
var qvDrawFleet = null;

(function () {
  const REFRESH_MS = 5000;
  const FILES_EVERY_MS = 30000;
  const BRIDGE_TRIES = 200;
  const BRIDGE_WAIT_MS = 3000;

  let state = null;        // last state reply
  let servers = [];        // last server list of the overview reply
  let refreshTimer = null;
  let lastFilesPass = 0;
  let toastTimer = null;

  const byId = (id) => document.getElementById(id);

  // ---- API ----------------------------------------------------------------

  // Every call but the state request: JSON both ways, the marker header, a
  // time limit, and a 401 brings the gate back.
  async function capi(method, path, body) {
    const opts = { method: method, headers: { "Content-Type": "application/json", "X-QV": "1" } };
    if (method === "POST") opts.body = JSON.stringify(body === undefined ? {} : body);
    const r = await qvFetchJSON("/console/api" + path, opts);
    const data = r.body;
    if (r.status === 401 && path !== "/login") {
      showGate();
      throw callError(T("log in again"), r.status, data);
    }
    if (r.status < 200 || r.status > 299) {
      throw callError(data && typeof data.error === "string" && data.error ? data.error : "HTTP " + r.status, r.status, data);
    }
    return { status: r.status, body: data || {} };
  }

  function callError(message, status, body) {
    const e = new Error(message);
    e.status = status;
    e.body = body || {};
    return e;
  }

  // ---- small pieces ---------------------------------------------------------

  function toast(text) {
    const t = byId("toast");
    t.textContent = text;
    t.hidden = false;
    qvSay(byId("toast-say"), text);
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { t.hidden = true; }, 4500);
  }

  // The page asks in its own dialog: the embedded web view does not always
  // show the system's confirmation box.
  function ask(text, okLabel) {
    const dlg = byId("ask-dlg");
    byId("ask-text").textContent = text;
    byId("ask-ok").textContent = okLabel;
    dlg.returnValue = "";
    return new Promise((resolve) => {
      dlg.addEventListener("close", () => resolve(dlg.returnValue === "ok"), { once: true });
      dlg.showModal();
    });
  }

  function commandBox(text) {
    const code = el("code", { class: "cmd", text: text });
    const copy = el("button", { type: "button", class: "btn", text: T("Copy") });
    copy.addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(text);
        toast(T("Copied"));
      } catch (e) {
        toast(T("Select the text and copy it"));
      }
    });
    return el("div", { class: "cmd-box" }, code, copy);
  }

  function fleet() { return (ov.data && typeof ov.data === "object") ? ov.data : { nodes: [], pairs: [], edges: [] }; }
  function fleetNode(name) { return (fleet().nodes || []).find((n) => n.name === name) || null; }
  function server(name) { return servers.find((s) => s.name === name) || null; }
  function answers(name) { const s = server(name); return !!(s && s.reachable); }

  // ---- start and the gate -----------------------------------------------------

  // A console that does not answer is asked again at the refresh's pace.
  let startTimer = null;
  async function start() {
    clearTimeout(startTimer);
    startTimer = null;
    let st;
    try {
      const r = await qvFetchJSON("/console/api/state");
      st = r.body;
      if (!r.ok || !st || typeof st !== "object") throw new Error(st && st.error ? st.error : "HTTP " + r.status);
    } catch (e) {
      byId("gate").hidden = true;
      byId("home").hidden = false;
      byId("first").hidden = true;
      byId("ov-sum").textContent = T("Console not answering: {err}", { err: e.message });
      startTimer = setTimeout(start, qvPace(REFRESH_MS));
      return;
    }
    state = st;
    byId("foot-byline").textContent = T("{product} by {publisher}", { product: st.product, publisher: st.publisher });
    byId("foot-ver").textContent = T("{node} · console {version}", { node: st.name, version: st.version });
    if (!st.logged_in) {
      showGate();
      return;
    }
    byId("gate").hidden = true;
    byId("home").hidden = false;
    byId("acts").hidden = false;
    refresh();
  }

  function showGate() {
    clearTimeout(refreshTimer);
    refreshTimer = null;
    byId("home").hidden = true;
    byId("acts").hidden = true;
    for (const d of document.querySelectorAll("dialog[open]")) d.close();
    const setup = !!(state && state.setup_needed);
    byId("gate-title").textContent = setup ? T("Set the console password") : T("Log in");
    byId("gate-text").textContent = setup
      ? T("This console will manage your database servers, so it needs a password. Use at least 10 characters; it is stored only on this computer, as a bcrypt hash.")
      : T("Console {name}.", { name: state ? state.name : "" });
    byId("gate-pw2-wrap").hidden = !setup;
    byId("gate-pw2").required = setup;
    byId("gate-pw").setAttribute("autocomplete", setup ? "new-password" : "current-password");
    byId("gate-go").textContent = setup ? T("Set password") : T("Log in");
    byId("gate-forgot").hidden = setup;
    const cmd = state && state.reset_command;
    byId("forgot-text").textContent = cmd
      ? T("It cannot be read back: only a hash of it is kept. Set a new one in a terminal on this computer:")
      : T("It cannot be read back: only a hash of it is kept. Set a new one on the computer that runs the console: open the console there (http://localhost:8480) and this place shows the command.");
    byId("forgot-cmd").textContent = cmd || "";
    byId("forgot-cmd-wrap").hidden = !cmd;
    byId("gate-err").hidden = true;
    byId("gate").hidden = false;
    byId("gate-pw").focus();
  }

  byId("gate-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    const pw = byId("gate-pw"), pw2 = byId("gate-pw2"), err = byId("gate-err");
    const setup = !!(state && state.setup_needed);
    err.hidden = true;
    if (setup && pw.value !== pw2.value) {
      err.textContent = T("The two passwords differ.");
      err.hidden = false;
      return;
    }
    byId("gate-go").disabled = true;
    try {
      await capi("POST", setup ? "/setup" : "/login", { password: pw.value });
      pw.value = "";
      pw2.value = "";
      await start();
      // The gate and its button are gone: the keyboard starts again at the page's content.
      if (!byId("home").hidden) byId("main").focus();
    } catch (x) {
      err.textContent = T(x.message);
      err.hidden = false;
    } finally {
      byId("gate-go").disabled = false;
    }
  });

  // ---- refresh --------------------------------------------------------------

  // One refresh at a time counts: an older answer never replaces a newer
  // one. The next is armed whatever happened (drawing errors included),
  // slower while the window is hidden, at once when it shows again.
  let refreshSeq = 0, refreshSlowed = false;
  let listed = false;  // a server list has been drawn since the page opened
  async function refresh() {
    clearTimeout(refreshTimer);
    refreshTimer = null;
    const seq = ++refreshSeq;
    let again = true;
    try {
      const { body } = await capi("GET", "/overview");
      if (seq !== refreshSeq) { again = false; return; }
      qvDrawFleet(body);
      filesPass();
    } catch (e) {
      if (seq !== refreshSeq) { again = false; return; }
      if (e.status === 401) { again = false; return; }  // the gate is shown; polling starts again after login
      byId("ov-sum").textContent = T("Could not ask the servers: {err}", { err: e.message });
    } finally {
      if (again) {
        clearTimeout(refreshTimer);
        refreshSlowed = document.hidden;
        refreshTimer = setTimeout(refresh, qvPace(REFRESH_MS));
      }
    }
  }
  qvOnShown(() => { if (refreshSlowed && refreshTimer) refresh(); });

  // Draws one overview reply: the server list, the pairs and the node line.
  qvDrawFleet = function (body) {
    listed = true;
    servers = Array.isArray(body.servers) ? body.servers : [];
    ov.data = body.fleet && typeof body.fleet === "object" ? body.fleet : { nodes: [], pairs: [], edges: [] };
    drawServers();
    renderOverview();
    drawNodeLine();
    const none = servers.length === 0;
    byId("first").hidden = !none;
    byId("overview").hidden = none;
    byId("servers-sec").hidden = none;
  };

  function drawNodeLine() {
    const n = servers.length, down = servers.filter((s) => !s.reachable).length;
    let text = n ? Tn(n, "{n} server", "{n} servers") : T("No servers yet");
    if (n && down) text += ", " + Tn(down, "{n} not answering", "{n} not answering");
    byId("node-line").textContent = text;
  }

  function roleText(role) {
    if (role === "master") return T("source");
    if (role === "replica") return T("copy");
    if (role === "standalone") return T("not replicating");
    return null;
  }

  // Rows are kept by what they show, like the cards of the overview.
  let rowCache = new Map();
  function drawServers() {
    const next = new Map();
    const rows = servers.map((s) => {
      const node = fleetNode(s.name);
      const key = JSON.stringify([s, node && node.mariadb, node && node.role]);
      const row = rowCache.get(key) && !next.has(key) ? rowCache.get(key) : serverRow(s, node);
      next.set(key, row);
      return row;
    });
    rowCache = next;
    const list = byId("srv-list");
    if (list.children.length !== rows.length || rows.some((r, i) => list.children[i] !== r)) list.replaceChildren(...rows);
  }

  function serverRow(s, node) {
    const facts = [];
    if (s.reachable && s.version) facts.push(T("agent {version}", { version: s.version }));
    if (node && node.mariadb) facts.push("MariaDB " + String(node.mariadb).split("-")[0]);
    const role = node ? roleText(node.role) : null;
    if (role) facts.push(role);
    facts.push(s.route === "relay" ? T("through {name}", { name: s.via }) : T("own tunnel"));
    if (s.reachable && s.rtt_ms) facts.push(s.rtt_ms + " ms");
    const remove = el("button", { type: "button", class: "btn link", text: T("Remove") });
    remove.addEventListener("click", () => removeServer(s.name));
    return el("li", { class: "srv" + (s.reachable ? "" : " down") },
      el("span", { class: "dot", title: s.reachable ? T("answers") : T("not answering"), "aria-hidden": "true" }),
      el("div", { class: "srv-main" },
        el("div", { class: "srv-name", text: s.name }),
        // The dot's colour in words, read after the name.
        el("span", { class: "vh", text: s.reachable ? T("answers") : T("not answering") }),
        el("div", { class: "srv-facts", text: facts.join(" · ") }),
        s.error ? el("div", { class: "srv-err", text: s.error }) : null),
      el("div", { class: "srv-acts" },
        s.reachable ? el("a", { href: "/s/" + encodeURIComponent(s.name) + "/", text: T("Dashboard") }) : null,
        remove));
  }

  // A pair opens on the dashboard of the replica when this console can reach
  // it, else on the master's, else on the server that reported it.
  qvPairHref = function (p) {
    const at = answers(p.replica) ? p.replica : answers(p.master) ? p.master : p.reported_by;
    return "/s/" + encodeURIComponent(at) + "/#/pair/" + encodeURIComponent(p.master) + "/" + encodeURIComponent(p.replica);
  };

  // ---- site files -------------------------------------------------------------

  function filesLine(reply) {
    if (!reply || reply.role !== "replica" || !Array.isArray(reply.sets) || !reply.sets.length) return null;
    const sets = reply.sets.filter((s) => s && typeof s === "object");
    if (!sets.length) return null;
    const line = qvFilesSummary(sets, reply.late);
    return { text: T("Site files") + ": " + line.text, s: line.s };
  }

  function filesPass() {
    const now = Date.now();
    if (now - lastFilesPass < FILES_EVERY_MS) return;
    lastFilesPass = now;
    for (const p of fleet().pairs || []) {
      const id = p.master + ">" + p.replica;
      // Only a replica that this console reaches can be asked through it.
      if (!answers(p.replica)) { delete qvFilesLines[id]; continue; }
      qvFetchJSON("/s/" + encodeURIComponent(p.replica) + "/api/v1/files", { headers: { "X-QV": "1" } })
        .then((r) => {
          if (!r.ok) throw new Error("HTTP " + r.status);
          const line = filesLine(r.body);
          if (line) qvFilesLines[id] = line; else delete qvFilesLines[id];
        })
        .catch(() => { delete qvFilesLines[id]; })
        .finally(() => renderOverview());
    }
  }

  // ---- remove -----------------------------------------------------------------

  async function removeServer(name) {
    const yes = await ask(T("Remove {name} from this console? Replication is not touched; you can add it again with a new code.", { name: name }), T("Remove"));
    if (!yes) return;
    try {
      await capi("DELETE", "/servers/" + encodeURIComponent(name));
      toast(T("{name} removed", { name: name }));
      refresh();
    } catch (e) {
      toast(e.message);
    }
  }

  // ---- add a server -------------------------------------------------------------

  const addDlg = byId("add-dlg");
  let addRun = 0;  // the retry of a bridge belongs to one opening of the dialog

  function openAdd() {
    addRun++;
    byId("add-code").value = "";
    const out = byId("add-out");
    out.hidden = true;
    out.className = "note";
    byId("add-go").disabled = false;
    const box = addDlg.querySelector(".bridge");
    if (box) box.remove();
    addDlg.showModal();
    byId("add-code").focus();
  }
  byId("add-btn").addEventListener("click", openAdd);
  byId("first-add").addEventListener("click", openAdd);
  addDlg.addEventListener("close", () => { addRun++; });

  function addedToast(srv, through) {
    const name = srv && srv.name ? srv.name : "";
    if (srv && srv.via) return T("{name} added, through {via}", { name: name, via: srv.via });
    return through ? T("{name} added, through {via}", { name: name, via: T("its tunnel") }) : T("{name} added", { name: name });
  }

  // 202 means stored, but the server does not answer yet: that is a failure
  // to show with its message, not an added server.
  async function addServer(code) {
    const { status, body } = await capi("POST", "/servers", { code: code });
    if (status === 202) throw callError(typeof body.error === "string" && body.error ? body.error : "HTTP 202", 202, body);
    return body;
  }

  byId("add-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    const run = ++addRun;
    const code = byId("add-code").value;
    const out = byId("add-out"), go = byId("add-go");
    const old = addDlg.querySelector(".bridge");
    if (old) old.remove();
    out.className = "note";
    out.textContent = T("Connecting. A server behind NAT is reached through the others, which can take a few seconds.");
    out.hidden = false;
    // The button is disabled while the request runs: the focus waits on the
    // line that tells how it goes rather than falling to the page.
    if (document.activeElement === go) out.focus();
    go.disabled = true;
    try {
      const body = await addServer(code);
      toast(addedToast(body.server, false));
      addDlg.close();
      refresh();
    } catch (x) {
      out.className = "note bad";
      out.textContent = x.message;
      if (x.status === 202) refresh();
      const b = x.body || {};
      if (b.need_bridge && Array.isArray(b.candidates) && b.candidates.length && run === addRun) {
        out.after(bridgeBox(b.name || "", b.candidates, code, run));
      }
    } finally {
      go.disabled = false;
    }
  });

  function expiresText(t) {
    return typeof t === "string" && t.endsWith("m0s") ? t.slice(0, -3) + " min" : String(t === undefined ? "" : t);
  }

  function bridgeBox(name, candidates, code, run) {
    const sel = el("select", { id: "bridge-via" }, candidates.map((c) => el("option", { value: c, text: c })));
    const show = el("button", { type: "button", class: "btn", text: T("Show the command") });
    const box = el("div", { class: "bridge" },
      el("label", { for: "bridge-via", text: T("Server that {name} can connect out to (it has a public address)", { name: name }) }),
      sel, el("div", {}, show));
    show.addEventListener("click", async () => {
      show.disabled = true;
      try {
        const { body } = await capi("POST", "/bridge", { via: sel.value });
        const via = body.via || sel.value;
        const wait = el("p", { class: "wait", text: T("Waiting for {name} to connect to {via}", { name: name, via: via }) });
        box.replaceChildren(
          el("p", { text: T("Run this on {name} (works once, {t}):", { name: name, t: expiresText(body.expires_in) }) }),
          commandBox(body.command || ""), wait);
        retryAdd(code, run, wait);
      } catch (x) {
        toast(x.message);
        show.disabled = false;
      }
    });
    return box;
  }

  // Adds again every 3 seconds while the far server runs the bridge command;
  // 200 tries span the 10 minutes a code works. After the last try the
  // waiting line gives way to the last answer's error.
  async function retryAdd(code, run, wait) {
    let last = null;
    for (let i = 0; i < BRIDGE_TRIES; i++) {
      await new Promise((r) => setTimeout(r, BRIDGE_WAIT_MS));
      if (run !== addRun || !addDlg.open) return;
      try {
        const body = await addServer(code);
        if (run !== addRun) return;
        toast(addedToast(body.server, true));
        addDlg.close();
        refresh();
        return;
      } catch (x) {
        if (run !== addRun) return;
        if (x.status === 202) refresh();
        if (x.body && x.body.need_bridge) { last = x; continue; }
        wait.className = "note bad";
        wait.textContent = x.message;
        return;
      }
    }
    if (run !== addRun || !last) return;
    wait.className = "note bad";
    wait.textContent = last.message;
  }

  // ---- new replication --------------------------------------------------------

  const newDlg = byId("new-dlg");

  // "10.11.6-MariaDB-log" -> [10, 11, 6]; a missing number counts as 0.
  function versionParts(v) {
    const nums = String(v).split("-")[0].split(".");
    return [0, 1, 2].map((i) => parseInt(nums[i], 10) || 0);
  }
  function olderVersion(a, b) {
    const x = versionParts(a), y = versionParts(b);
    for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] < y[i];
    return false;
  }

  function checkChoice() {
    const s = byId("new-src").value, d = byId("new-dst").value;
    const pairs = fleet().pairs || [];
    let msg = null, blocking = false;
    if (s === d) {
      msg = T("Choose two different servers.");
      blocking = true;
    } else {
      const asReplica = pairs.find((p) => p.replica === d);
      if (asReplica) msg = T("{d} already replicates from {m}. Starting again replaces that.", { d: d, m: asReplica.master });
      else if (pairs.some((p) => p.master === d)) msg = T("{d} is a source for another server. Its data would be replaced, and that would reach its copies too.", { d: d });
      const vs = (fleetNode(s) || {}).mariadb, vd = (fleetNode(d) || {}).mariadb;
      if (vs && vd && olderVersion(vd, vs)) {
        msg = T("{d} runs MariaDB {vd}, older than {s} ({vs}). A copy can only go to the same or a newer version.",
          { d: d, vd: String(vd).split("-")[0], s: s, vs: String(vs).split("-")[0] });
        blocking = true;
      }
    }
    const warn = byId("new-warn");
    warn.hidden = !msg;
    warn.textContent = msg || "";
    warn.className = "note " + (blocking ? "bad" : "warn");
    byId("new-go").disabled = blocking;
    return !blocking;
  }

  byId("new-btn").addEventListener("click", async () => {
    // Clicked before the first list came: "add at least two servers" would
    // not be true yet, so the list is read first.
    if (!listed) {
      const btn = byId("new-btn");
      btn.disabled = true;
      try { await refresh(); } finally { btn.disabled = false; }
      if (!listed) return;  // the summary line says why the servers could not be asked
    }
    const up = servers.filter((s) => s.reachable).map((s) => s.name);
    if (up.length < 2) {
      toast(T("Add at least two servers first."));
      return;
    }
    const src = up.find((n) => (fleetNode(n) || {}).role !== "replica") || up[0];
    const dst = up.find((n) => n !== src);
    for (const id of ["new-src", "new-dst"]) byId(id).replaceChildren(...up.map((n) => el("option", { value: n, text: n })));
    byId("new-src").value = src;
    byId("new-dst").value = dst;
    byId("new-steps").hidden = true;
    byId("new-steps").replaceChildren();
    byId("new-go").disabled = false;
    checkChoice();
    newDlg.showModal();
  });
  byId("new-src").addEventListener("change", checkChoice);
  byId("new-dst").addEventListener("change", checkChoice);

  function doneSteps(body) {
    const steps = Array.isArray(body.steps) ? body.steps : [];
    const msgs = Array.isArray(body.steps_msg) ? body.steps_msg : [];
    return steps.map((s, i) => el("li", { class: "done", text: Tm(msgs[i], s) }));
  }

  byId("new-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    if (!checkChoice()) return;
    const s = byId("new-src").value, d = byId("new-dst").value;
    const go = byId("new-go"), list = byId("new-steps");
    go.disabled = true;
    list.hidden = false;
    list.replaceChildren(el("li", { class: "now", text: T("Connecting {a} and {b}", { a: d, b: s }) }));
    try {
      const { body } = await capi("POST", "/pair", { source: s, target: d });
      list.replaceChildren(...doneSteps(body), el("li", { class: "now", text: T("Opening the setup guide on {name}", { name: d }) }));
      // Only a path of this console is followed, never another host ("//host").
      setTimeout(() => { if (qvLocalPath(body.next)) location.assign(body.next); }, 900);
    } catch (x) {
      list.replaceChildren(...doneSteps(x.body || {}), el("li", { class: "failed", text: x.message }));
      go.disabled = false;
    }
  });

  // ---- password -----------------------------------------------------------------

  const pwDlg = byId("pw-dlg");
  byId("pw-btn").addEventListener("click", () => {
    for (const id of ["pw-old", "pw-new", "pw-new2"]) byId(id).value = "";
    byId("pw-err").hidden = true;
    pwDlg.showModal();
    byId("pw-old").focus();
  });
  byId("pw-form").addEventListener("submit", async (e) => {
    e.preventDefault();
    const err = byId("pw-err");
    err.hidden = true;
    if (byId("pw-new").value !== byId("pw-new2").value) {
      err.textContent = T("The two passwords differ.");
      err.hidden = false;
      return;
    }
    byId("pw-go").disabled = true;
    try {
      await capi("POST", "/password", { old: byId("pw-old").value, new: byId("pw-new").value });
      pwDlg.close();
      toast(T("The password is changed."));
    } catch (x) {
      if (x.status === 401) return;
      err.textContent = x.status === 403 ? T("The current password is not right.") : T(x.message);
      err.hidden = false;
    } finally {
      byId("pw-go").disabled = false;
    }
  });

  // ---- header, dialogs, theme --------------------------------------------------

  byId("logout").addEventListener("click", async () => {
    try { await capi("POST", "/logout", {}); } catch (e) { /* reload either way */ }
    location.reload();
  });

  for (const b of document.querySelectorAll("[data-close]")) {
    b.addEventListener("click", () => b.closest("dialog").close());
  }

  function applyStoredTheme() {
    const t = qvStoreGet("qv-theme");
    if (t === "light" || t === "dark") document.documentElement.setAttribute("data-theme", t);
  }
  byId("theme").addEventListener("click", () => {
    const cur = document.documentElement.getAttribute("data-theme");
    const dark = cur ? cur === "dark" : window.matchMedia("(prefers-color-scheme: dark)").matches;
    const next = dark ? "light" : "dark";
    document.documentElement.setAttribute("data-theme", next);
    qvStoreSet("qv-theme", next);
    if (ov.data) drawTopo(ov.data);
  });
  let resizeTimer = null;
  window.addEventListener("resize", () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => { if (ov.data) drawTopo(ov.data); }, 120);
  });

  applyStoredTheme();
  const theme = byId("theme");
  theme.parentNode.insertBefore(qvLangSwitch(), theme);
  start();
})();
