"use strict";
// The setup guide: six steps from two unpaired servers to a running replica.
// The server with the data hands out a pairing token; the server that will
// hold the copy pairs, checks MariaDB on both ends, reviews the plan and
// pulls the copy. Under the console the pairing is done for the user, and the
// guide opens at the check step through its deep link.

var wiz = { step: 1, role: null, peer: null, maxStep: 1, timer: null, knownPeers: [], built: false, draw: 0, deepWait: null };

var WIZ_STEPS = ["Choose roles", "Connect the servers", "Check MariaDB", "Review the plan", "Copy the data", "Done"];
var WIZ_PHASES = [["preparing", "Prepare"], ["streaming", "Copy snapshot"], ["applying", "Apply redo log"],
                  ["swapping", "Swap data directory"], ["configuring", "Start replication"], ["replicating", "Replicating"]];

function wizMe() { return (snap && snap.node && snap.node.name) || T("this server"); }
function wizPeer() { return wiz.peer || T("the other server"); }
function wizNet() { return (snap && snap.node && snap.node.network) || {}; }
function wizPeers() { return (snap && Array.isArray(snap.peers)) ? snap.peers.filter((p) => p && p.name) : []; }

function wizCancelTimer() {
  if (wiz.timer) { clearTimeout(wiz.timer); clearInterval(wiz.timer); }
  wiz.timer = null;
}

// ---- shared pieces ----------------------------------------------------------

// Monospace text with a button that copies it.
function wizCmd(text, wrap) {
  const pre = qvScrollable(el("pre", { class: "mono wiz-cmd-text", text: text }), T("Command"));
  const copy = el("button", { type: "button", class: "btn wiz-copy", text: T("Copy") });
  copy.addEventListener("click", async () => {
    try {
      if (!navigator.clipboard) throw new Error("no clipboard");
      await navigator.clipboard.writeText(text);
      toast(T("Copied"));
    } catch (e) {
      toast(T("Copy failed: select the text and copy it by hand"));
    }
  });
  return el("div", { class: wrap ? "wiz-cmd wiz-wrap" : "wiz-cmd" }, pre, copy);
}

function wizHeading(text) { return el("h2", { tabindex: "-1", text: text }); }

function wizBlock(title, ...children) {
  return el("div", { class: "wiz-block" }, el("h3", { text: title }), ...children);
}

// The translated reason why this node is (or is not) behind NAT.
function wizNatWhy() {
  const n = wizNet();
  return Tm(n.nat_reason_msg, n.nat_reason ? T(n.nat_reason) : T("no reason reported"));
}

// ---- opening and closing ------------------------------------------------------

function wizBuild() {
  if (wiz.built) return;
  wiz.built = true;
  const box = document.getElementById("wizard");
  const close = el("button", { type: "button", id: "wiz-close", class: "btn", text: T("Back to the dashboard") });
  close.addEventListener("click", closeWizard);
  box.append(
    el("div", { class: "wiz-top" }, el("h1", { id: "wiz-title", tabindex: "-1", text: T("Set up replication") }), close),
    el("ol", { id: "stepper", class: "wiz-stepper" }),
    el("div", { id: "wiz-body", class: "wiz-body" }));
}

function openWizard(step) {
  wizBuild();
  document.body.setAttribute("data-view", "wizard");
  document.getElementById("wizard").hidden = false;
  if (!wiz.role && snap) {
    if (snap.role === "replica") wiz.role = "replica";
    else if (snap.role === "master") wiz.role = "master";
  }
  wizGo(step || wiz.step || 1);
  window.scrollTo(0, 0);
  // The button that opened the guide is hidden while it is open: the guide's
  // title takes the focus, and closing hands it back.
  const a = document.activeElement;
  if (!a || a === document.body || a.id === "setup-btn") qvFocusId("wiz-title");
}

function wizIsOpen() { return document.body.getAttribute("data-view") === "wizard"; }

// An answer that arrives after the guide was closed (or moved on) only
// remembers where to open next time; it neither draws nor starts polling.
function wizStillHere(draw) { return draw === wiz.draw && wizIsOpen(); }

function closeWizard() {
  wizCancelTimer();
  wiz.draw++;
  document.body.removeAttribute("data-view");
  if (typeof qvRoute === "function") qvRoute();
  document.getElementById("wizard").hidden = true;
  const a = document.activeElement;
  if (!a || a === document.body || !a.isConnected || document.getElementById("wizard").contains(a)) qvFocusId("setup-btn");
}

function wizGo(step) {
  wizCancelTimer();
  wiz.draw++;
  wiz.step = step;
  if (step > wiz.maxStep) wiz.maxStep = step;
  wizStepper();
  const body = document.getElementById("wiz-body");
  body.replaceChildren();
  const draw = [null, wizStep1, wizStep2, wizStep3, wizStep4, wizStep5, wizStep6][step] || wizStep1;
  draw(body);
  const h = body.querySelector("h2");
  if (h) h.focus({ preventScroll: true });
}

function wizStepper() {
  const ol = document.getElementById("stepper");
  ol.replaceChildren();
  WIZ_STEPS.forEach((label, i) => {
    const n = i + 1;
    const now = n === wiz.step;
    const done = !now && (n < wiz.maxStep || n < wiz.step);
    const item = el("li", { class: now ? "now" : done ? "done" : null, "aria-current": now ? "step" : null });
    const num = el("span", { class: "wiz-num", "aria-hidden": "true", text: String(n) });
    if (done) {
      const b = el("button", { type: "button", class: "wiz-stepbtn" }, num, el("span", { text: T(label) }));
      b.addEventListener("click", () => wizGo(n));
      item.append(b);
    } else {
      item.append(el("span", { class: "wiz-stepbtn" }, num, el("span", { text: T(label) })));
    }
    ol.append(item);
  });
}

// ---- step 1: what this server is for ---------------------------------------------

function wizStep1(body) {
  const me = wizMe();
  body.append(wizHeading(T("What is this server for?")),
    el("p", { class: "lead", text: T("Replication keeps a live copy of a MariaDB server on a second server. Run this guide on either of them; you can switch to the other one later.") }));
  const choice = (role, title, text) => {
    const b = el("button", { type: "button", class: "wiz-choice", "aria-pressed": wiz.role === role ? "true" : "false" },
      el("strong", { text: title }), el("span", { text: text }));
    b.addEventListener("click", () => { wiz.role = role; wizGo(1); });
    return b;
  };
  body.append(el("div", { class: "wiz-choices" },
    choice("master", T("This server has the data"), T("{me} is the main database. Quorvantis keeps a copy of it on another server.", { me })),
    choice("replica", T("This server will hold the copy"), T("{me} receives the data from the main server and stays up to date, ready to take over.", { me }))));
  const net = wizNet();
  if (typeof net.behind_nat === "boolean") {
    body.append(el("p", { class: "muted", text: net.behind_nat
      ? T("{me} is behind NAT ({why}). That is fine: it connects out to the other server, which needs a public address.", { me, why: wizNatWhy() })
      : T("{me} accepts incoming connections ({why}). The other server can be at home or in an office behind NAT.", { me, why: wizNatWhy() }) }));
  }
  const next = el("button", { type: "button", class: "btn primary", text: T("Continue") });
  next.disabled = !wiz.role;
  next.addEventListener("click", () => wizGo(2));
  body.append(el("div", { class: "wiz-actions" }, next));
}

// ---- step 2: connect the two servers ------------------------------------------------

function wizInstallCommand() {
  const me = wizMe();
  return [
    "# on the other server, with the quorvantis binary copied to it",
    "sudo install -m 0755 quorvantis /usr/local/bin/quorvantis",
    "sudo mkdir -p /etc/quorvantis",
    "sudo tee /etc/quorvantis/config.yaml >/dev/null <<'EOF'",
    "http:",
    "  listen_addr: \"127.0.0.1:8443\"",
    "control:",
    "  listen_addr: \":9443\"",
    "  public_addr: \"ITS-OWN-ADDRESS:9443\"   # how others reach it",
    "mariadb:",
    "  admin_user: root",
    "  socket_path: /run/mysqld/mysqld.sock",
    "wireguard:",
    "  # behind NAT it connects out to " + qvOneLine(me) + " by name; otherwise its public address:port",
    "  public_endpoint: \"\"",
    "state:",
    "  data_dir: /var/lib/quorvantis",
    "EOF",
    "sudo cp contrib/systemd/quorvantis.service /etc/systemd/system/",
    "sudo systemctl enable --now quorvantis",
  ].join("\n");
}

function wizFirewallCommand(port) {
  return [
    "# ufw",
    "sudo ufw allow " + port + "/udp",
    "sudo ufw allow 9443/tcp   # only while pairing",
    "# or iptables",
    "sudo iptables -A INPUT -p udp --dport " + port + " -j ACCEPT",
    "sudo iptables -A INPUT -p tcp --dport 9443 -j ACCEPT   # only while pairing",
  ].join("\n");
}

function wizStep2(body) {
  const me = wizMe();
  const net = wizNet();
  const peers = wizPeers();
  body.append(wizHeading(T("Connect the two servers")));
  // A server that pairs after this drawing is the one the token was for.
  wiz.knownPeers = peers.map((p) => p.name);
  if (peers.length) {
    const sel = el("select", { id: "wiz-peer-select" });
    for (const p of peers) {
      sel.append(el("option", { value: p.name, text: p.name + " (" + (p.online === false ? T("offline") : T("online")) + ")" }));
    }
    if (wiz.peer && peers.some((p) => p.name === wiz.peer)) sel.value = wiz.peer;
    const use = el("button", { type: "button", class: "btn primary", text: T("Continue with this server") });
    use.addEventListener("click", () => { wiz.peer = sel.value; wizGo(3); });
    body.append(wizBlock(T("{me} is already paired", { me }),
      el("p", { text: T("Pick the server to use, or pair another one below.") }),
      el("label", { class: "wiz-field" },
        el("span", { text: wiz.role === "master" ? T("Server that will hold the copy") : T("Server with the data") }), sel),
      el("div", { class: "wiz-actions" }, use)));
  }
  if (wiz.role === "master") {
    body.append(wizBlock(T("1. Install Quorvantis on the other server"),
      el("p", { text: T("Copy the quorvantis binary to it, then create its configuration. If that server is at home or in an office behind a router, keep the public_endpoint line.") }),
      wizCmd(wizInstallCommand())));
    if (net.behind_nat) {
      body.append(wizBlock(T("2. Network"),
        el("p", { text: T("{me} is behind NAT, so the server that will hold the copy must accept incoming connections. If both are behind NAT, use Tailscale mode (transport: mode tailscale) on both.", { me }) })));
    } else {
      const port = net.listen_port || 51820;
      body.append(wizBlock(T("2. Let the other server reach {me}", { me }),
        el("p", { text: T("Encrypted tunnel packets arrive on UDP {port}. Pairing also needs TCP 9443 while a code is active; outside that nothing listens on it, everything else runs inside the tunnel.", { port: String(port) }) }),
        wizCmd(wizFirewallCommand(port))));
    }
    const out = el("div", { id: "wiz-token-out" });
    const create = el("button", { type: "button", id: "wiz-token-btn", class: "btn primary", text: T("Create pairing token") });
    create.addEventListener("click", async () => {
      create.disabled = true;
      const draw = wiz.draw;
      try {
        const r = await api("/pairing/token", { method: "POST" });
        if (draw !== wiz.draw) return;
        const t = String((r && r.expires_in) || "").replace(/m0s$/, " min");
        out.replaceChildren(wizCmd(String((r && r.token) || ""), true),
          el("p", { class: "muted", text: T("Works once and expires in {t}.", { t }) }),
          el("p", { class: "wiz-wait", text: T("Waiting for the other server to pair with {me}", { me }) }));
        wizWaitForPeer();
      } catch (e) {
        toast(T("Could not create a token: {err}", { err: e.message }));
      } finally {
        create.disabled = false;
      }
    });
    body.append(wizBlock(T("3. Pair them"),
      el("p", { text: T("Create a token here. On the other server open its dashboard (ssh -L 8443:127.0.0.1:8443 that-server, then https://localhost:8443), choose Set up replication, This server will hold the copy, and paste the token. With the console this happens by itself.") }),
      el("div", { class: "wiz-actions" }, create), out));
    return;
  }
  const field = el("textarea", { id: "wiz-token", rows: "3", spellcheck: "false",
    placeholder: T("Paste the token from the server with the data") });
  const note = el("p", { id: "wiz-pair-note", class: "wiz-note", "aria-live": "polite" });
  const pair = el("button", { type: "button", id: "wiz-pair", class: "btn primary", text: T("Pair") });
  pair.addEventListener("click", async () => {
    pair.disabled = true;
    note.className = "wiz-note";
    const draw = wiz.draw;
    try {
      const r = await api("/pairing/initiate", { method: "POST", body: { token: field.value.trim() } });
      if (draw !== wiz.draw) return;
      wiz.peer = (r && r.peer_name) || wiz.peer;
      toast(T("Paired with {name}", { name: wiz.peer }));
      note.textContent = T("Paired with {name}. Bringing up the tunnel.", { name: wiz.peer });
      wiz.timer = setTimeout(() => wizGo(3), 2500);
    } catch (e) {
      if (draw !== wiz.draw) return;
      note.textContent = T("Pairing failed: {err}", { err: e.message });
      note.className = "wiz-note bad";
      pair.disabled = false;
    }
  });
  const block = wizBlock(peers.length ? T("Or pair another server") : T("Paste the pairing token"),
    el("p", { text: T("On the server with the data, open the setup guide, choose This server has the data and create a pairing token. It contains that server's address and a one-time secret.") }),
    el("label", { class: "wiz-field", for: "wiz-token" }, el("span", { text: T("Pairing token") })), field,
    el("div", { class: "wiz-actions" }, pair), note);
  if (net.behind_nat) {
    block.append(el("p", { class: "muted", text: T("{me} is behind NAT: it will open the tunnel to the other server itself, so nothing needs to change on your router.", { me }) }));
  }
  body.append(block);
}

// Waits on step 2 for a server that was not paired when the token was made.
function wizWaitForPeer() {
  wizCancelTimer();
  wiz.timer = setInterval(() => {
    if (wiz.step !== 2) { wizCancelTimer(); return; }
    const fresh = wizPeers().find((p) => !wiz.knownPeers.includes(p.name));
    if (!fresh) return;
    wiz.peer = fresh.name;
    toast(T("{name} paired", { name: fresh.name }));
    wizGo(3);
  }, 2000);
}

// ---- step 3: check MariaDB on both servers -----------------------------------------

function wizStep3(body) {
  const me = wizMe();
  const draw = wiz.draw;
  body.append(wizHeading(T("Check MariaDB on both servers")),
    el("p", { class: "lead", text: T("Replication needs the binary log, row format, GTID and a few safety settings. Fixable settings are written to 99-quorvantis.cnf; some take effect after a MariaDB restart.") }));
  const mine = el("div", { class: "wiz-col", id: "wiz-col-local" });
  const other = el("div", { class: "wiz-col", id: "wiz-col-peer" });
  const dataWords = T("has the data"), copyWords = T("will hold the copy");
  const localMaster = wiz.role === "master";
  mine.append(el("h3", { text: me + ", " + (localMaster ? dataWords : copyWords) }));
  other.append(el("h3", { text: wizPeer() + ", " + (localMaster ? copyWords : dataWords) }));
  const cols = el("div", { class: "wiz-cols" }, localMaster ? mine : other, localMaster ? other : mine);
  const next = el("button", { type: "button", class: "btn primary", text: T("Continue") });
  next.disabled = true;
  next.addEventListener("click", () => wizGo(4));
  const again = el("button", { type: "button", class: "btn", text: T("Check again") });
  again.addEventListener("click", () => wizGo(3));
  body.append(cols, el("div", { class: "wiz-actions" }, next, again));
  const waiting = (col) => col.append(el("p", { class: "muted wiz-asking", text: T("Checking…") }));
  waiting(mine);

  const local = api("/mariadb/preflight").then((r) => ({ r }), (e) => ({ e }));
  let remote;
  if (wiz.peer) {
    waiting(other);
    remote = api("/peers/" + encodeURIComponent(wiz.peer) + "/preflight").then((r) => ({ r }), (e) => ({ e }));
  } else {
    other.append(el("p", { class: "bad", text: T("Pair the servers first.") }));
    remote = Promise.resolve(null);
  }
  Promise.all([local, remote]).then(([l, o]) => {
    if (draw !== wiz.draw) return;
    for (const c of [mine, other]) for (const p of c.querySelectorAll(".wiz-asking")) p.remove();
    let ready = true;
    if (l.e) { mine.append(el("p", { class: "bad", text: T("Could not check MariaDB: {err}", { err: l.e.message }) })); ready = false; }
    else ready = wizChecks(mine, l.r, me, null) && ready;
    if (!o) ready = false;
    else if (o.e) {
      other.append(el("p", { class: "bad", text: T("Could not reach {name}: {err}. Is its agent running and the tunnel up?", { name: wiz.peer, err: o.e.message }) }));
      ready = false;
    } else ready = wizChecks(other, o.r, wiz.peer, wiz.peer) && ready;
    next.disabled = !ready;
    wizSayChecks(cols);
  });
}

// The outcome of both checks in words, once they are in: each column's
// title with its status line or the reason it could not be checked.
function wizSayChecks(cols) {
  const words = Array.from(cols.querySelectorAll(".wiz-col")).map((col) => {
    const title = col.querySelector("h3");
    const state = col.querySelector(".wiz-status strong") || col.querySelector("p.bad");
    return (title ? title.textContent : "") + ": " + (state ? state.textContent : "");
  });
  qvSay(document.getElementById("wiz-say"), words.join(". "));
}

// One server's check result in its column; true when it is ready.
function wizChecks(col, res, name, server) {
  res = res || {};
  const checks = Array.isArray(res.checks) ? res.checks : [];
  const failing = checks.filter((c) => c && c.passed === false);
  const errors = failing.filter((c) => c.severity === "error");
  const ready = !!res.ready_for_replication;
  col.append(el("p", { class: "wiz-status" },
    el("span", { class: "dot " + (ready ? "good" : "bad"), "aria-hidden": "true" }), " ",
    el("strong", { text: ready ? T("Ready") : Tn(errors.length, "{n} problem to fix", "{n} problems to fix") })));
  if (failing.length) {
    const ul = el("ul", { class: "wiz-checks" });
    for (const c of failing) {
      const blocking = c.severity === "error";
      ul.append(el("li", { class: blocking ? "block" : "advice" },
        el("span", { class: "wiz-check-title", text: T(String(c.title || c.code || "")) }),
        el("span", { class: "muted", text: blocking
          ? T("Now {now}, needs {want}", { now: c.current_value == null || c.current_value === "" ? "?" : String(c.current_value),
                                           want: c.expected_value == null || c.expected_value === "" ? "?" : String(c.expected_value) })
          : T("Advice, does not block replication") })));
    }
    col.append(ul);
  }
  const fixable = failing.filter((c) => c.auto_fixable).map((c) => c.code);
  const underConsole = CONSOLE_SRV !== undefined;
  if (fixable.length && (!server || underConsole)) {
    const label = server ? T("Fix {n} on {name}", { n: fixable.length, name: server }) : T("Fix {n} automatically", { n: fixable.length });
    const b = el("button", { type: "button", class: "btn", text: label });
    b.addEventListener("click", async () => {
      if (b.disabled) return;
      b.disabled = true;
      const draw = wiz.draw;
      try {
        const r = await api("/mariadb/preflight/fix", { method: "POST", body: { codes: fixable } }, server || undefined);
        toast(r && r.any_requires_restart ? T("Saved. Restart MariaDB on {name}, then check again.", { name }) : T("Fixed"));
        if (wizStillHere(draw)) wizGo(3);
      } catch (e) {
        toast(T("Fix failed: {err}", { err: e.message }));
        b.disabled = false;
      }
    });
    col.append(el("div", { class: "wiz-actions" }, b),
      el("p", { class: "muted", text: T("Settings marked for restart need: sudo systemctl restart mariadb") }));
  } else if (server && !underConsole && !ready) {
    col.append(el("p", { class: "muted", text: T("Open the dashboard on {name} to fix these; the guide there has the same button.", { name: server }) }));
  }
  return ready;
}

// ---- step 4: the plan ------------------------------------------------------------------

function wizStep4(body) {
  const peer = wizPeer();
  if (wiz.role === "master") {
    body.append(wizHeading(T("Continue on {name}", { name: peer })),
      el("p", { text: T("The copy is pulled by the server that holds it, so the last steps run on {name}. Open its dashboard, choose Set up replication and This server will hold the copy; it will show what gets replaced and start the copy.", { name: peer }) }),
      wizCmd("ssh -L 8443:127.0.0.1:8443 " + (peer.startsWith("-") ? "-- " : "") + qvShellWord(peer) + "\n# then open https://localhost:8443"));
    return;
  }
  const draw = wiz.draw;
  const wait = el("p", { class: "muted", text: T("Asking {name} for the size of its data.", { name: peer }) });
  body.append(wizHeading(T("Review the plan")), wait);
  api("/replication/plan?peer=" + encodeURIComponent(wiz.peer || "")).then((plan) => {
    if (draw !== wiz.draw) return;
    wait.remove();
    wizPlan(body, plan || {});
  }, (e) => {
    if (draw !== wiz.draw) return;
    wait.remove();
    body.append(el("p", { class: "bad", text: T("Could not build the plan: {err}", { err: e.message }) }));
  });
}

function wizPlan(body, plan) {
  const m = plan.master || {}, l = plan.local || {};
  const ver = (v) => String(v || "?").split("-")[0];
  const dbs = Array.isArray(m.databases) ? m.databases.map((d) => d && d.name).filter(Boolean) : [];
  const row = (k, v) => [el("dt", { text: k }), el("dd", { text: v })];
  body.append(el("dl", { class: "wiz-plan" },
    ...row(T("Copy from"), Tn(dbs.length, "{name}: MariaDB {ver}, {n} database, about {size}", "{name}: MariaDB {ver}, {n} databases, about {size}",
      { name: m.name, ver: ver(m.version), size: bytes(m.data_bytes) })),
    ...row(T("Into"), T("{name}: MariaDB {ver}, data directory {dir}", { name: l.name, ver: ver(l.version), dir: l.datadir })),
    ...row(T("Free space"), T("{free} (about {need} needed)", { free: bytes(l.free_bytes), need: bytes(l.need_bytes) })),
    ...row(T("Databases copied"), dbs.length ? dbs.join(", ") : T("none"))));
  const problems = Array.isArray(plan.problems) ? plan.problems : [];
  if (problems.length) {
    const ul = el("ul", { class: "wiz-problems" });
    for (const p of problems) {
      ul.append(el("li", { class: p.blocking ? "block" : "advice" },
        el("strong", { class: "wiz-kind", text: p.blocking ? T("Blocks the copy") : T("Advice, does not block the copy") }),
        el("span", { text: Tm(p.msg, p.text) }),
        p.fix || p.fix_msg ? el("span", { class: "muted", text: Tm(p.fix_msg, p.fix) }) : null));
    }
    body.append(ul);
  }
  const start = el("button", { type: "button", id: "wiz-start", class: "btn primary", text: T("Start copying") });
  start.disabled = true;
  if (plan.can_seed) {
    const box = el("input", { type: "checkbox", id: "wiz-replace" });
    box.addEventListener("change", () => { start.disabled = !box.checked; });
    body.append(el("label", { class: "wiz-check", for: "wiz-replace" }, box, " ",
      el("span", { text: T("Replace the data on {local} with {master}'s data. The current data directory is kept as a copy next to it.", { local: l.name, master: m.name }) })));
    start.addEventListener("click", async () => {
      if (!box.checked || start.disabled) return;
      start.disabled = true;
      const draw = wiz.draw;
      try {
        await api("/replication/seed", { method: "POST", body: { peer: wiz.peer, replace_local_data: true } });
        if (wizStillHere(draw)) wizGo(5);
        else { wiz.step = 5; wiz.maxStep = Math.max(wiz.maxStep, 5); }  // the copy runs: the guide reopens there
      } catch (e) {
        toast(T("Copy did not start: {err}", { err: e.message }));
        start.disabled = !box.checked;
      }
    });
  } else {
    body.append(el("p", { class: "wiz-note bad", text: T("Fix the problems that block the copy, then open this step again.") }));
  }
  body.append(el("div", { class: "wiz-actions" }, start));
}

// ---- step 5: the copy -----------------------------------------------------------------------

function wizStep5(body) {
  body.append(wizHeading(T("Copying the data")),
    el("p", { class: "lead", text: T("A consistent snapshot is streamed through the tunnel, unpacked next to the data directory, swapped in and replication starts from the exact transaction of the snapshot. The main server keeps running and writing the whole time.") }));
  const phases = el("ol", { class: "phases", id: "wiz-phases" });
  const bar = el("div", { class: "wiz-bar-fill" });
  const barText = el("p", { class: "muted", id: "wiz-bar-text" });
  const log = qvScrollable(el("pre", { class: "mono wiz-log", id: "wiz-log" }), T("Log"));
  const end = el("div", { id: "wiz-end" });
  body.append(phases, el("div", { class: "wiz-bar", role: "progressbar", "aria-label": T("Copy snapshot"),
    "aria-valuemin": "0", "aria-valuemax": "100", "aria-valuenow": "0" }, bar), barText, log, end);
  wiz.saidCopy = null;
  const draw = wiz.draw;
  const read = async () => {
    let job = null;
    try { job = await api("/replication/seed"); } catch (e) { job = null; }
    if (draw !== wiz.draw) return;
    wizCopyDraw(job, phases, bar, barText, log);
    const phase = job && job.phase;
    if (phase === "replicating") {
      wiz.timer = setTimeout(() => wizGo(6), 1200);
    } else if (phase === "failed") {
      const back = el("button", { type: "button", class: "btn", text: T("Back to the plan") });
      back.addEventListener("click", () => wizGo(4));
      end.replaceChildren(el("p", { class: "wiz-note bad", text: T("The copy failed; the previous data was kept. The log above says where it stopped.") }),
        el("div", { class: "wiz-actions" }, back));
    } else {
      wiz.timer = setTimeout(read, 1000);
    }
  };
  read();
}

function wizCopyDraw(job, phases, bar, barText, log) {
  job = job && typeof job === "object" ? job : {};
  const failed = job.phase === "failed";
  const at = WIZ_PHASES.findIndex(([p]) => p === (failed ? lastPhaseFromLog(job.log) : job.phase));
  phases.replaceChildren(...WIZ_PHASES.map(([phase, label], i) => qvPhasePill(phase, T(label),
    i < at ? "done" : i === at ? (failed ? "failed" : "now") : null)));
  const exp = Number(job.expected_bytes) || 0, got = Number(job.received_bytes) || 0;
  let pct = 0;
  if (at === 1 && !failed) pct = exp > 0 ? Math.min(100, (got / exp) * 100) : 0;
  else if (at > 1) pct = 100;
  bar.style.width = pct.toFixed(1) + "%";
  barText.textContent = T("{got} of about {all}, {wire} over the network", { got: bytes(got), all: bytes(exp), wire: bytes(job.wire_bytes) });
  bar.parentNode.setAttribute("aria-valuenow", String(Math.round(pct)));
  bar.parentNode.setAttribute("aria-valuetext", QV_NF.format(Math.round(pct)) + " %, " + barText.textContent);
  wizSayCopy(job.phase ? at : -1, failed, pct);
  const lines = (Array.isArray(job.log) ? job.log : []).map(String);
  if (job.error) lines.push(String(job.error));
  log.textContent = lines.join("\n");
  log.hidden = !lines.length;
}

// The copy spoken through the guide's status region: each phase as it
// begins, the snapshot's transfer by quarters, a failure once.
function wizSayCopy(at, failed, pct) {
  if (at < 0 && !failed) return;
  const label = at < 0 ? "" : T(WIZ_PHASES[at][1]);
  let key = String(at), words = label;
  if (failed) {
    key = "failed";
    words = label ? T("The copy failed during “{phase}”; the previous data was kept.", { phase: label })
      : T("The copy failed; the previous data was kept. The log above says where it stopped.");
  } else if (at === 1) {
    key += " " + Math.floor(pct / 25);
    words = label + ": " + QV_NF.format(Math.round(pct)) + " %";
  }
  if (key === wiz.saidCopy) return;
  wiz.saidCopy = key;
  qvSay(document.getElementById("wiz-say"), words);
}

// ---- step 6: done ----------------------------------------------------------------------------

function wizStep6(body) {
  const link = curLink();
  const master = link ? link.master : wizPeer();
  const replica = link ? link.replica : wizMe();
  const head = wizHeading(T("{replica} is now a live copy of {master}.", { replica, master }));
  head.className = "wiz-done";
  body.append(head,
    el("p", { text: T("Every change on {master} reaches {replica} within moments. The dashboard shows how many transactions {replica} is missing (normally 0), the network path and the replica guard, which checks every minute that the copy only contains what came from {master}.", { replica, master }) }));
  const open = el("button", { type: "button", class: "btn primary", text: T("Open the dashboard") });
  open.addEventListener("click", closeWizard);
  body.append(el("div", { class: "wiz-actions" }, open));
}

// ---- deep link ---------------------------------------------------------------------------------

// "#/setup/{source}/{step}": the replica side of a pair the console (or a
// role switch notice) has set up; the fragment is dropped so that the router
// shows the overview underneath.
function wizDeepLink() {
  const m = /^#\/setup\/([^/]+)\/(\d)$/.exec(location.hash || "");
  if (!m) return;
  history.replaceState(history.state, "", location.pathname + location.search);
  let source = m[1];
  try { source = decodeURIComponent(m[1]); } catch (e) { /* kept as it stands */ }
  const step = Math.min(6, Math.max(1, Number(m[2])));
  wiz.role = "replica";
  wiz.peer = source;
  wiz.maxStep = Math.max(3, step);
  // One wait at a time: a second link before the first snapshot replaces it.
  clearInterval(wiz.deepWait);
  let looks = 0;
  wiz.deepWait = setInterval(() => {
    looks++;
    if (snap || looks >= 41) { clearInterval(wiz.deepWait); wiz.deepWait = null; openWizard(step); }
  }, 250);
}

(function wizStart() {
  const btn = document.getElementById("setup-btn");
  if (btn) btn.addEventListener("click", () => openWizard(1));
  window.addEventListener("hashchange", wizDeepLink);
  wizDeepLink();
})();
