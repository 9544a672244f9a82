"use strict";
// The Network tab: tunnel and packet path, hosts, clocks, paired nodes and
// pairing by token.

var QV_KINDS = { internet: "Internet", tunnel: "Quorvantis tunnel", tailscale: "Tailscale", vpn: "VPN",
  containers: "Containers", lan: "Local network", loopback: "Loopback", other: "Other" };
var QV_UTC_CLOCK = new Intl.DateTimeFormat(LOCALE, { hour: "2-digit", minute: "2-digit", hourCycle: "h23", timeZone: "UTC" });

function qvKindLabel(k) {
  switch (k) {
    case "internet": return T("Internet");
    case "tunnel": return T("Quorvantis tunnel");
    case "tailscale": return T("Tailscale");
    case "vpn": return T("VPN");
    case "containers": return T("Containers");
    case "lan": return T("Local network");
    case "loopback": return T("Loopback");
    case "other": return T("Other");
    default: return k || "";
  }
}

// "UTC+05:30", "UTC-02:30", "UTC+00:00".
function utcOffsetText(s) {
  const a = Math.abs(Math.round(s / 60));
  const p = (n) => String(n).padStart(2, "0");
  return "UTC" + (s < 0 ? "-" : "+") + p(Math.floor(a / 60)) + ":" + p(a % 60);
}

function qvZoneLabel(h) {
  const name = h.timezone || h.tz_abbr;
  return name ? name + " (" + utcOffsetText(h.utc_offset_s) + ")" : utcOffsetText(h.utc_offset_s);
}

// How far a clock is off: "within a second", "1.5 s ahead", "12 s behind".
function clockOffText(ms) {
  const a = Math.abs(ms);
  if (a < 1000) return T("within a second");
  const v = a / 1000 < 10 ? QV_NF1.format(a / 1000) : QV_NF.format(Math.round(a / 1000));
  return ms > 0 ? T("{v} s ahead", { v: v }) : T("{v} s behind", { v: v });
}

function qvHostClock(h) { return QV_UTC_CLOCK.format(new Date(Date.now() + h.utc_offset_s * 1000 + (h.clockOff || 0))); }

function qvIPv4(iface) {
  for (const a of (iface && Array.isArray(iface.addrs) ? iface.addrs : [])) {
    const m = /^(\d+\.\d+\.\d+\.\d+)\/\d+$/.exec(a);
    if (m) return m[1];
  }
  return "";
}

function qvHop(title, lines, cls) {
  return el("div", { class: "net-hop" + (cls ? " " + cls : "") }, el("b", { text: title }),
    ...lines.filter(Boolean).map(([text, kind]) => el("div", { class: kind === "note" ? "note-l muted" : "mono", text: text })));
}
function qvEdge(label, cls) {
  return el("div", { class: "net-edge" + (cls ? " " + cls : "") }, el("span", { class: "edge-l", text: label || "" }));
}

// The two hosts of the path: this node and the other end, the master left.
function qvNetHosts() {
  const me = snap.node || {};
  const l = curLink(), peers = Array.isArray(snap.peers) ? snap.peers : [];
  const otherName = l ? qvLinkOther(l) : peers[0] && peers[0].name;
  const peer = peers.find((p) => p.name === otherName);
  if (!me.network || !peer) return null;
  const st = peer.status || {};
  const self = { self: true, name: me.name, tunnel_ip: me.tunnel_ip, net: me.network, host: me.host || {}, mtz: me.mariadb_time_zone, clockOff: 0 };
  const other = { self: false, name: peer.name, tunnel_ip: peer.tunnel_ip || st.tunnel_ip, net: st.network, host: st.host || {},
    mtz: st.mariadb_time_zone, clockOff: peer.online && qvKnown(peer.clock_offset_ms) ? peer.clock_offset_ms : null };
  const left = l && l.master === other.name ? other : self;
  return { left: left, right: left === self ? other : self, self: self, other: other };
}

function qvBuildNet(net) {
  net.append(el("h2", { text: T("Network path") }),
    el("div", { id: "hops-tunnel", class: "net-hops" }), el("div", { id: "hops-wire", class: "net-hops" }),
    el("p", { id: "wire-stats", class: "wire-stats" }), el("p", { id: "time-note", class: "net-note", hidden: true }),
    el("div", { id: "hosts", class: "net-hosts" }));
}

function renderNet() {
  const net = document.getElementById("net");
  if (!net || !snap) return;
  if (!net.firstChild) qvBuildNet(net);
  const hs = qvNetHosts();
  net.hidden = !hs;
  if (!hs) return;
  const { left, right } = hs;
  const tunnelLine = (h) => [[((h.self ? h.net && h.net.tunnel_iface : h.net && h.net.tunnel_iface) || T("tunnel")) + "  " + (h.tunnel_ip || "?")]];
  document.getElementById("hops-tunnel").replaceChildren(qvHop(left.name, tunnelLine(left)),
    qvEdge(T("encrypted tunnel: control plane, heartbeat, MariaDB 3306"), "tunnel"), qvHop(right.name, tunnelLine(right)));
  const wire = document.getElementById("hops-wire"), stats = document.getElementById("wire-stats"), note = document.getElementById("time-note");
  if (!left.net || !right.net) {
    wire.replaceChildren(qvHop(T("Waiting for the other node"), [[T("Its network details arrive with the next status update."), "note"]]));
    document.getElementById("hosts").replaceChildren();
    stats.textContent = "";
    note.hidden = true;
    return;
  }
  wire.replaceChildren(...qvPacketPath(left, right));
  stats.textContent = qvWireSentence(hs);
  document.getElementById("hosts").replaceChildren(qvHostCard(left), qvHostCard(right));
  const tn = qvTimeNote(hs);
  note.textContent = tn;
  note.hidden = !tn;
}

function qvSideHop(h) {
  const n = h.net, iface = (Array.isArray(n.interfaces) ? n.interfaces : []).find((i) => i.default);
  let line = iface ? (iface.name || "?") + "  " + qvIPv4(iface) : "?";
  if (iface && n.mode === "wireguard" && !n.behind_nat) line += ":" + n.listen_port;
  const ep = n.public_endpoint;
  return qvHop(h.name, [[line], ep && !/^\d/.test(ep) ? [T("announced as {ep}", { ep: ep })] : null,
    [n.behind_nat ? T("private address, behind NAT") : T("accepts incoming connections"), "note"]]);
}

function qvNatHop(h, other) {
  const seen = (other.net && Array.isArray(other.net.peers) ? other.net.peers : []).find((p) => p.name === h.name);
  return seen && seen.endpoint
    ? qvHop(T("Router with NAT"), [[seen.endpoint], [T("how {name} sees it", { name: other.name }), "note"]], "nat")
    : qvHop(T("Router with NAT"), [[T("address not known yet")], [T("{name} learns it from the first packet", { name: other.name }), "note"]], "nat");
}

function qvPacketPath(left, right) {
  const out = [qvSideHop(left)];
  if (left.net.behind_nat) out.push(qvEdge(""), qvNatHop(left, right));
  out.push(qvEdge(T("UDP {port}", { port: left.net.behind_nat ? right.net.listen_port : left.net.listen_port })),
    qvHop(T("Internet"), [[T("WireGuard packets, encrypted"), "note"]], "cloud"), qvEdge(""));
  if (right.net.behind_nat) out.push(qvNatHop(right, left), qvEdge(""));
  out.push(qvSideHop(right));
  return out;
}

function qvWireSentence(hs) {
  const { left, right, self, other } = hs;
  let s = "";
  const ln = !!left.net.behind_nat, rn = !!right.net.behind_nat;
  if (ln !== rn) {
    const nat = ln ? left : right, pub = ln ? right : left;
    s = T("{nat} is behind NAT, so it opens the tunnel to {pub} and keeps it open with a packet every 25 s. No port forwarding is needed on {nat}'s router.", { nat: nat.name, pub: pub.name });
  } else if (ln && rn) {
    s = T("Both nodes are behind NAT: the built-in tunnel needs one public side. Use Tailscale mode or a public endpoint.");
  }
  const entry = (Array.isArray(self.net.peers) ? self.net.peers : []).find((p) => p.name === other.name);
  if (entry && entry.last_handshake_unix) {
    const secs = Math.max(0, Math.round(Date.now() / 1000 - entry.last_handshake_unix));
    const agoText = secs < 90 ? secs + " s" : Math.round(secs / 60) + " min";
    s += " " + T("Last handshake {ago} ago; {rx} received and {tx} sent by this node.", { ago: agoText, rx: bytes(entry.rx_bytes), tx: bytes(entry.tx_bytes) });
  }
  return s.trim();
}

function qvSystemLine(h) {
  const parts = [];
  if (h.os) parts.push(h.os);
  if (h.kernel) parts.push(T("kernel {v}", { v: h.kernel }));
  if (h.arch) parts.push(h.arch);
  if (qvKnown(h.cpus)) parts.push(h.cpus + " CPU");
  if (qvKnown(h.mem_mb)) parts.push(Math.round(h.mem_mb / 1024) + " GB RAM");
  if (qvKnown(h.uptime_s)) {
    const d = Math.floor(h.uptime_s / 86400), hr = Math.floor((h.uptime_s % 86400) / 3600), mi = Math.floor((h.uptime_s % 3600) / 60);
    parts.push(d ? T("up {d} d {h} h", { d: d, h: hr }) : T("up {h} h {m} min", { h: hr, m: mi }));
  }
  return parts.length ? parts.join(", ") : T("System details not reported");
}

function qvIfaceLine(i, withUse) {
  const addrs = Array.isArray(i.addrs) && i.addrs.length ? i.addrs.join(", ") : T("no address");
  return el("li", null, el("b", { class: "mono", text: i.name || "?" }), " ", el("span", { class: "mono", text: addrs }),
    "  ", el("span", { class: "muted", text: qvKindLabel(i.kind) }), withUse ? el("div", { class: "use", text: Tm(i.use_msg, i.use) }) : null);
}

function qvHostCard(h) {
  const host = Object.assign({}, h.host, { clockOff: h.self ? 0 : h.clockOff || 0 });
  const rows = [el("h3", { text: h.self ? T("{name}, this node", { name: h.name }) : h.name }), el("p", { class: "sys", text: qvSystemLine(h.host) })];
  if (qvKnown(h.host.utc_offset_s)) {
    const bits = [el("b", { text: T("Time") }), " " + qvHostClock(host) + ", " + qvZoneLabel(h.host)];
    if (h.host.ntp_synced === true) bits.push(", ", el("span", { class: "good", text: T("NTP synced") }));
    if (h.host.ntp_synced === false) bits.push(", ", el("span", { class: "bad", text: T("clock not synced (no NTP)") }));
    if (!h.self && qvKnown(h.clockOff))
      bits.push(", ", el("span", { class: Math.abs(h.clockOff) > 5000 ? "bad" : null, text: T("clock {off} of this node", { off: clockOffText(h.clockOff) }) }));
    if (h.mtz) bits.push(", ", "MariaDB time_zone " + h.mtz);
    rows.push(el("p", { class: "time" }, ...bits));
  }
  const ifs = Array.isArray(h.net.interfaces) ? h.net.interfaces : [];
  const used = ifs.filter((i) => i.use), unused = ifs.filter((i) => !i.use && i.kind !== "loopback");
  rows.push(el("ul", { class: "net-ifaces" }, ...used.map((i) => qvIfaceLine(i, true))));
  if (unused.length) rows.push(el("details", { class: "ifaces-other" },
    el("summary", { text: Tn(unused.length, "{n} other interface not used by Quorvantis", "{n} other interfaces not used by Quorvantis") }),
    el("ul", { class: "net-ifaces" }, ...unused.map((i) => qvIfaceLine(i, false)))));
  return el("div", { class: "net-host panel" }, ...rows);
}

function qvTimeNote(hs) {
  const { left, right, other } = hs;
  const out = [];
  const lo = left.host.utc_offset_s, ro = right.host.utc_offset_s;
  if (qvKnown(lo) && qvKnown(ro) && lo !== ro) {
    const hrs = Math.abs(lo - ro) / 3600;
    out.push(T("{a} and {b} use different time zones: {za} and {zb}. Their logs show the same moment {hrs} apart: right now it is {ca} on {a} and {cb} on {b}. Replication is not affected; keep it in mind when comparing logs (journalctl accepts TZ=..., e.g. TZ={tz} journalctl).", {
      a: left.name, b: right.name, za: qvZoneLabel(left.host), zb: qvZoneLabel(right.host),
      hrs: (Number.isInteger(hrs) ? String(hrs) : QV_NF1.format(hrs)) + " h",
      ca: qvHostClock(Object.assign({}, left.host, { clockOff: left.self ? 0 : left.clockOff || 0 })),
      cb: qvHostClock(Object.assign({}, right.host, { clockOff: right.self ? 0 : right.clockOff || 0 })),
      tz: left.host.timezone || "Europe/Warsaw" }));
  }
  if (qvKnown(other.clockOff) && Math.abs(other.clockOff) > 2000)
    out.push(T("The clock of {peer} is {off} of this node. Check NTP on both (timedatectl).", { peer: other.name, off: clockOffText(other.clockOff) }));
  return out.join(" ");
}

// ---- paired nodes and pairing by token ---------------------------------------

function qvPeerRole(p) {
  const st = p.status;
  if (!st) return T("unknown role");
  if (st.replica) return T("replica");
  const links = (snap && snap.links) || [];
  const pairs = typeof ov === "object" && ov && ov.data && Array.isArray(ov.data.pairs) ? ov.data.pairs : [];
  if (links.some((l) => l.master === p.name) || pairs.some((x) => x.master === p.name)) return T("master");
  if (st.mariadb_up === false) return T("no MariaDB, watches only");
  return T("in no replication pair");
}

function renderPeers() {
  const box = document.getElementById("pairing");
  if (!box || !snap) return;
  if (!document.getElementById("peers")) qvBuildPairing(box);
  const list = document.getElementById("peers");
  const peers = Array.isArray(snap.peers) ? snap.peers : [];
  if (!peers.length) { list.replaceChildren(el("li", { class: "muted", text: T("No paired nodes yet.") })); return; }
  list.replaceChildren(...peers.map((p) => {
    const st = p.status || {};
    const ver = st.mariadb_version ? ", MariaDB " + String(st.mariadb_version).split("-")[0] : "";
    return el("li", { class: "peer", "data-peer": p.name },
      el("span", { class: "dot " + (p.online ? "good" : "unknown") }), " ", el("b", { text: p.name }), " ",
      el("span", { class: "muted", text: p.online ? T("Online, {ms}", { ms: fmtMs(p.rtt_ms) }) : T("Offline, last seen {ago}", { ago: ago(p.last_seen) }) }),
      el("div", { class: "peer-l", text: T("{ip} over {mode}, {role}", { ip: p.tunnel_ip || T("no tunnel address"), mode: p.transport_mode || "?", role: qvPeerRole(p) }) + ver }));
  }));
}

// "15m0s" reads "15 min", "1h0m0s" reads "1 h".
function qvExpiryText(t) { return String(t || "").replace(/m0s$/, " min").replace(/h0 min$/, " h").replace(/h0m$/, " h"); }

function qvBuildPairing(box) {
  const result = el("p", { id: "pair-result", role: "status", hidden: true });
  const area = el("textarea", { id: "pair-token", rows: "3", required: true, spellcheck: "false", class: "mono" });
  box.append(el("h2", { text: T("Paired nodes") }), el("ul", { id: "peers", class: "net-peers" }),
    el("div", { class: "panel pairbox" },
      el("h3", { text: T("Pair with another node") }),
      el("p", { class: "muted", text: T("Create a token here and paste it into the other agent, or paste a token you got from it.") }),
      el("button", { type: "button", id: "token-btn", class: "btn", text: T("Create pairing token"), onclick: qvCreateToken }),
      el("div", { id: "token", class: "net-token", hidden: true },
        el("code", { id: "token-text", class: "mono" }), " ",
        el("button", { type: "button", id: "token-copy", class: "btn", text: T("Copy"), onclick: qvCopyToken }),
        el("p", { id: "token-exp", class: "muted" })),
      el("form", { id: "pair-form", class: "net-pair-form", onsubmit: qvPairSubmit },
        el("label", { for: "pair-token", text: T("Token from the other node") }), area,
        el("div", null, el("button", { type: "submit", class: "btn primary", text: T("Pair") }))),
      result));
}

async function qvCreateToken() {
  try {
    const r = await api("/pairing/token", { method: "POST" });
    document.getElementById("token-text").textContent = r.token;
    document.getElementById("token-exp").textContent = T("Works once, expires in {t}", { t: qvExpiryText(r.expires_in) });
    document.getElementById("token").hidden = false;
  } catch (e) {
    toast(T("Could not create a token: {err}", { err: e.message }));
  }
}

async function qvCopyToken() {
  try {
    await navigator.clipboard.writeText(document.getElementById("token-text").textContent);
    toast(T("Token copied"));
  } catch (e) {
    toast(T("Copy failed: select the token and copy it by hand"));
  }
}

async function qvPairSubmit(ev) {
  ev.preventDefault();
  const area = document.getElementById("pair-token"), out = document.getElementById("pair-result");
  try {
    const r = await api("/pairing/initiate", { method: "POST", body: { token: area.value.trim() } });
    out.className = "good";
    out.textContent = T("Paired with {name}. The tunnel comes up within a few seconds.", { name: r.peer_name });
    area.value = "";
  } catch (e) {
    out.className = "bad";
    out.textContent = T("Pairing failed: {err}", { err: e.message });
  }
  out.hidden = false;
}

qvView({ name: "network", render() { renderNet(); renderPeers(); } });
