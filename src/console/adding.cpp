// Adding a server from its pairing code, and removing servers.
#include "console/adding.h"

#include <boost/asio/steady_timer.hpp>

#include "base/quote.h"
#include "base/server_name.h"
#include "console/console.h"
#include "console/own_addrs.h"
#include "console/replies.h"
#include "control/relay.h"
#include "net/tcp_stream.h"
#include "pairing/token.h"
#include "transport/advert_json.h"
#include "transport/keys.h"

namespace qv::console {

namespace {

constexpr std::size_t kAddBodyLimit = 16384;

// Without a record the answer still carries a server object, made from an empty ServerRec by the
// same serverToJson.
json::object recordJson(const std::optional<ServerRec>& r) {
  if (!r) {
    ServerRec empty;
    empty.Added = TimeStamp{-62135596800, 0, 0, true};
    return serverToJson(empty);
  }
  return serverToJson(*r);
}

// Removes white space anywhere in the text, not only at its ends, so a code that was wrapped when
// copied becomes one piece again.
std::string withoutSpace(std::string_view s) {
  std::string out;
  // isspace is undefined for negative values, hence the unsigned bytes.
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string hostOf(const std::string& addr) {
  std::string host, port;
  if (!splitHostPort(addr, host, port)) return {};
  return host;
}

// A connection opener for the exchange through a relay: the relayed stream
// serves exactly one connection.
struct OneShot {
  std::optional<Stream> stream;
};

// Moves the stream out and empties the slot, so a second request gets an error and not a
// moved-from stream.
Task<Result<Stream>> takeOnce(std::shared_ptr<OneShot> s) {
  if (!s->stream) co_return fail("relay connection already used");
  Stream out = std::move(*s->stream);
  s->stream.reset();
  co_return out;
}

}  // namespace

// Connects and closes at once. This shows that the port answers and nothing more, which lets
// AddServer pass over dead addresses quickly before it starts an exchange.
Task<Result<bool>> Console::probeTcp(Ctx ctx, std::string addr, std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  auto c = Context::withTimeout(ctx, limit, ex);
  std::string host, port;
  if (!splitHostPort(addr, host, port)) co_return fail("address " + addr + ": missing port in address");
  auto s = co_await dialTcp(c, host, port);
  if (!s) co_return fail(s.error());
  s->close();
  co_return true;
}

// Asks the stored servers in turn for their peers and returns the first that lists name in a role
// other than "console". An empty string means that none did; servers that fail to answer are
// skipped and not reported.
Task<std::string> Console::findRelay(Ctx ctx, std::string name) {
  auto ex = co_await asio::this_coro::executor;
  for (const auto& rec : servers_->list()) {
    // A server that is itself reached through name, even as the second way, cannot serve as the
    // relay to it.
    if (rec.Name == name || rec.Via == name || rec.AltVia == name) continue;
    auto c = Context::withTimeout(ctx, std::chrono::seconds(5), ex);
    json::value out;
    Error e = co_await reach_->call(c, rec.Name, "GET", "/peers", std::nullopt, &out);
    if (e || !out.is_array()) continue;
    for (const auto& p : out.get_array()) {
      if (!p.is_object()) continue;
      auto pn = jsonString(p.get_object(), "name");
      auto role = jsonString(p.get_object(), "role");
      if (pn && *pn == name && role.value_or("") != "console") co_return rec.Name;
    }
  }
  co_return std::string();
}

Task<Error> Console::waitReachable(Ctx ctx, std::string name) {
  auto ex = co_await asio::this_coro::executor;
  Error last;
  // Twenty tries of at most 3 s with 500 ms between them come to about 70 s, more than the 60 s
  // hAdd allows for everything. The wait can therefore end in sleepCtx, whose error is then
  // returned in place of the last call's.
  for (int i = 0; i < 20; ++i) {
    auto c = Context::withTimeout(ctx, std::chrono::seconds(3), ex);
    last = co_await reach_->call(c, name, "GET", "/about", std::nullopt, nullptr);
    if (!last) co_return Error();
    if (Error e = co_await sleepCtx(ctx, std::chrono::milliseconds(500))) co_return e;
  }
  co_return Error::wrap("added " + name + ", but cannot talk to it yet", last);
}

// Stores rec and brings the tunnel peers into line with it: a record without a tunnel, or with a
// relay in Via, keeps no peer. It replaces a record of the same name, and finishDirect relies on
// that when it calls this twice for one server.
Error Console::putServer(const ServerRec& rec) {
  // The record first: when it cannot be stored, the old way to the server stays as it was.
  auto old = servers_->get(rec.Name);
  if (Error e = servers_->put(rec)) {
    // A new server's tunnel peer (installed by the exchange) would be left over.
    if (!old && rec.Tunnel && rec.Via.empty()) (void)tr_->RemovePeer(rec.Name);
    return e;
  }
  if (old && old->Tunnel && (!rec.Tunnel || !rec.Via.empty())) (void)tr_->RemovePeer(rec.Name);
  // Comes after the store has succeeded, so a failed put leaves what reach_ holds for this name
  // alone.
  reach_->forget(rec.Name);
  return Error();
}

// Looks through the stored records and then asks tr_, which may hold a peer whose record is not
// stored yet. Entries under the same name do not count, so a server can be paired again with its
// old address.
Error Console::tunnelAddressFree(const std::string& name, const std::string& tunnelIP) const {
  for (const auto& rec : servers_->list())
    if (rec.Name != name && rec.Tunnel && rec.Tunnel->TunnelIP == tunnelIP)
      return tunnelCollision(name, rec.Name, tunnelIP);
  if (auto holder = tr_->PeerWithTunnelIP(tunnelIP); holder && *holder != name)
    return tunnelCollision(name, *holder, tunnelIP);
  return Error();
}

// The refusals built here are of kind Collision, on which AddServer gives up at once when the
// exchange returns it.
Error Console::checkNewPeer(const pairing::PeerFacts& f) const {
  // A stored server is replaced only by a code printed for its name.
  if (f.codeName.empty() && servers_->get(f.peerName))
    return Error::make(f.peerName + " is already in this console, and this code does not name it: to pair it again, "
                       "use a new code of that server",
                       ErrKind::Collision);
  if (!f.advert) return Error();
  const auto& a = *f.advert;
  auto key = transport::ParseKey(a.WGPublicKey);
  auto ip = transport::IPAddr::Parse(a.TunnelIP);
  // A key or address that does not parse is refused in the same way as one that does not match.
  if (!key || !ip || !transport::TunnelIPDerivesFromKey(*ip, *key))
    return Error::make(f.peerName + " advertises the tunnel address " + a.TunnelIP +
                           ", which is not the one its WireGuard key gives",
                       ErrKind::Collision);
  // Two names with one key would be a single tunnel peer. The server's own record is left out, so
  // pairing it again with an unchanged key passes.
  for (const auto& rec : servers_->list())
    if (rec.Name != f.peerName && rec.Tunnel && rec.Tunnel->WGPublicKey == a.WGPublicKey)
      return Error::make("the WireGuard key of " + f.peerName + " is already the key of " + rec.Name +
                             " (regenerate the WireGuard key on one of them)",
                         ErrKind::Collision);
  return tunnelAddressFree(f.peerName, a.TunnelIP);
}

// Checks the code first, then tries to reach the server directly, then through each suitable
// stored server as a relay. The first exchange that succeeds decides the record. If no way is
// found, an error from a direct exchange is reported when there was one; otherwise bridge is
// filled in so that the caller can name servers that might help. rec is set as soon as a record is
// built, so it can be present together with err.
Task<Console::AddOutcome> Console::AddServer(Ctx ctx, std::string code) {
  AddOutcome out;
  auto tok = pairing::DecodeToken(code);
  if (!tok) {
    out.err = badCode("this is not a valid code: " + tok.error().text());
    co_return out;
  }
  if (tok->Role != "console") {
    out.err = badCode(
        "this is a pairing code for replication, not for the console. On the server run: sudo quorvantis console-code");
    co_return out;
  }
  if (!tok->Name.empty() && !validServerName(tok->Name)) {
    out.err = badCode("this code names the server " + quote(tok->Name) +
                      ", which is not a valid server name (lower-case letters, digits, \".\", \"_\" and \"-\")");
    co_return out;
  }
  std::string host, port;
  splitHostPort(tok->Addr, host, port);

  struct Way {
    std::string addr;
    bool local;
  };
  // The address in the code comes first, followed by those from ownAddrs with the same port; one
  // equal to the code's address is not tried twice.
  std::vector<Way> ways{{tok->Addr, false}};
  for (const auto& a : ownAddrs()) {
    std::string joined = joinHostPort(a, port);
    if (joined != tok->Addr) ways.push_back({joined, true});
  }

  Error firstExchangeErr;
  for (const auto& way : ways) {
    auto probe = co_await probeTcp(ctx, way.addr, way.local ? std::chrono::seconds(1) : std::chrono::seconds(4));
    if (!probe) continue;
    pairing::ConnOpener opener;
    if (way.local) {
      std::string forced = way.addr;
      // Ignores the address it is called with and dials the chosen one. A coroutine lambda keeps
      // its captures in the closure and not in its frame, so the opener must live until the task
      // it returned has finished.
      opener = [forced](Ctx c, std::string) -> Task<Result<Stream>> {
        auto ex = co_await asio::this_coro::executor;
        auto limit = Context::withTimeout(c, std::chrono::seconds(4), ex);
        std::string h, p;
        splitHostPort(forced, h, p);
        co_return co_await dialTcp(limit, h, p);
      };
    }
    auto res = co_await pairing_->InitiateWith(ctx, code, opener, true, "");
    if (!res) {
      // No other way or relay can help: the agent would still share the address.
      if (res.error().is(ErrKind::Collision)) {
        out.err = res.error();
        co_return out;
      }
      // Keeps the earliest error, which comes from the code's own address if that one answered. It
      // is reported only when no relay leads to an exchange.
      if (!firstExchangeErr) firstExchangeErr = res.error();
      continue;
    }
    co_return co_await finishDirect(ctx, *tok, port, way.addr, way.local, *res);
  }

  // What the relay is asked to connect to: the server's name, or its address when the code carries
  // no name.
  std::string target = tok->Name.empty() ? tok->Addr : tok->Name;
  auto ex = co_await asio::this_coro::executor;
  for (const auto& relay : servers_->list()) {
    if (relay.Name == tok->Name || relay.Via == tok->Name) continue;
    auto dialCtx = Context::withTimeout(ctx, std::chrono::seconds(8), ex);
    auto s = co_await reach_->dial(dialCtx, relay.Name, 0);
    // A relay that cannot be dialled, has no TLS settings or cannot join the two ends is passed
    // over for the next one.
    if (!s) continue;
    auto tls = reach_->clientTLS(relay.Name);
    if (!tls) {
      s->close();
      continue;
    }
    auto relayCtx = Context::withTimeout(ctx, std::chrono::seconds(10), ex);
    auto joined = co_await control::DialRelay(relayCtx, *s, *tls, target);
    if (!joined) continue;
    // Shared, so that copies of the opener still hand out the one stream only once between them.
    auto once = std::make_shared<OneShot>();
    once->stream = *joined;
    pairing::ConnOpener opener = [once](Ctx, std::string) -> Task<Result<Stream>> { co_return co_await takeOnce(once); };
    auto res = co_await pairing_->InitiateWith(ctx, code, opener, false, "");
    if (!res) {
      // Final, unlike the failures above: once an exchange has run through a relay, no other relay
      // is tried.
      out.err = res.error();
      co_return out;
    }
    // The record gets no Tunnel, so this server is reached through the relay in Via, and the
    // control port is the one from the code.
    ServerRec rec;
    rec.Name = res->PeerName;
    rec.Addr = tok->Addr;
    rec.ControlPort = port;
    rec.Via = relay.Name;
    rec.Added = nowLocal();
    out.rec = rec;
    if (Error e = putServer(rec)) {
      out.err = e;
      co_return out;
    }
    out.err = co_await waitReachable(ctx, rec.Name);
    co_return out;
  }

  // The server did answer in this case, so its error tells more than a request for a bridge would.
  if (firstExchangeErr) {
    out.err = firstExchangeErr;
    co_return out;
  }
  NeedBridgeInfo nb{target, tok->Addr, {}};
  // Suggests servers that are reached directly and advertise a tunnel endpoint, leaving out those
  // whose endpoint was only derived from a local address.
  for (const auto& r : servers_->list())
    if (r.Via.empty() && r.Tunnel && !r.Tunnel->WGEndpoint.empty() && !r.LAN) nb.Candidates.push_back(r.Name);
  out.bridge = nb;
  out.err = needBridge(nb);
  co_return out;
}

// Builds the record after a direct exchange and settles the way to the server: its advertised
// tunnel endpoint, an endpoint derived from the address that answered, or a relay. A derived
// endpoint is given up for the relay, if there is one, when the server cannot be reached with it.
Task<Console::AddOutcome> Console::finishDirect(Ctx ctx, pairing::Token tok, std::string port, std::string wayAddr, bool local,
                                       pairing::PairResult res) {
  AddOutcome out;
  ServerRec rec;
  rec.Name = res.PeerName;
  rec.Addr = tok.Addr;
  rec.ControlPort = port;
  // A positive port in the peer's advert goes before the one in the code.
  if (res.PeerTransport && res.PeerTransport->ControlPort > 0)
    rec.ControlPort = std::to_string(res.PeerTransport->ControlPort);
  rec.Tunnel = res.PeerTransport;
  rec.Added = nowLocal();
  std::string relay = co_await findRelay(ctx, rec.Name);
  // The advertised endpoint is not used after an exchange over a local address, and it may be
  // missing altogether. The host that answered is joined with the advertised port instead: host h
  // and port 51820 give h:51820. The copy leaves the advert in res unchanged.
  if (rec.Tunnel && (local || rec.Tunnel->WGEndpoint.empty())) {
    std::string h = hostOf(wayAddr);
    if (!h.empty() && rec.Tunnel->WGPort > 0) {
      transport::Advert copy = *rec.Tunnel;
      copy.WGEndpoint = joinHostPort(h, std::to_string(copy.WGPort));
      rec.Tunnel = copy;
      rec.LAN = true;
      (void)tr_->AddPeer(rec.Name, copy);
    } else {
      rec.Via = relay;
    }
  }
  // With a direct way in use, the relay is noted as the second way.
  if (rec.Via.empty() && !relay.empty()) rec.AltVia = relay;
  out.rec = rec;
  if (Error e = putServer(rec)) {
    out.err = e;
    co_return out;
  }
  Error reach = co_await waitReachable(ctx, rec.Name);
  if (!reach) co_return out;
  // The derived endpoint did not work, so the relay becomes the main way and AltVia is cleared, as
  // it named the same relay. Because Via is now set, putServer also removes the tunnel peer added
  // above.
  if (rec.LAN && !relay.empty()) {
    rec.Via = relay;
    rec.AltVia.clear();
    rec.LAN = false;
    out.rec = rec;
    (void)putServer(rec);
    out.err = co_await waitReachable(ctx, rec.Name);
    co_return out;
  }
  out.err = reach;
  co_return out;
}

// Answers 200 with the record, 409 with need_bridge when no way was found, 400 for a bad request
// or code, and 202 or 502 for other failures.
Task<void> Console::hAdd(ResponseWriter& w, HttpRequest& r) {
  auto body = co_await readJSONObject(r, kAddBodyLimit);
  std::string code;
  if (!body || !textMember(*body, "code", code)) {
    writeErr(w, 400, "bad request");
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  // One limit for the whole attempt, with its probes, exchanges and the wait for the server's
  // first answer.
  auto ctx = Context::withTimeout(r.ctx, std::chrono::seconds(60), ex);
  AddOutcome res = co_await AddServer(ctx, withoutSpace(code));
  if (!res.err) {
    // rec is set on success, since it is filled in before the wait that decides the outcome.
    log_.info("server added", {{"server", res.rec->Name}, {"via", res.rec->Via}});
    json::object o;
    o["server"] = recordJson(res.rec);
    writeJSON(w, 200, o);
    co_return;
  }
  if (res.bridge) {
    json::object o;
    o["error"] = res.err.text();
    o["need_bridge"] = true;
    o["name"] = res.bridge->Name;
    if (res.bridge->Candidates.empty()) {
      // No candidates go out as null and not as an empty array, so the receiver has to accept both
      // forms.
      o["candidates"] = nullptr;
    } else {
      json::array a;
      for (const auto& c : res.bridge->Candidates) a.push_back(json::value(c));
      o["candidates"] = a;
    }
    writeJSON(w, 409, o);
    co_return;
  }
  if (res.err.is(ErrKind::BadCode)) {
    writeErr(w, 400, res.err.text());
    co_return;
  }
  log_.warn("add server failed", {{"err", res.err}});
  json::object o;
  o["error"] = res.err.text();
  o["server"] = recordJson(res.rec && !res.rec->Name.empty() ? res.rec : std::nullopt);
  // 202 means that a record with a name was built before the failure, 502 that it did not get that
  // far.
  writeJSON(w, res.rec && !res.rec->Name.empty() ? 202 : 502, o);
}

// Removes the record, then the tunnel peer, then what reach_ holds for the name; each refusal
// returns before anything has been changed.
Task<void> Console::hRemove(ResponseWriter& w, HttpRequest& r) {
  std::string name = r.pathValue("name");
  auto rec = servers_->get(name);
  if (!rec) {
    writeErr(w, 404, "no such server");
    co_return;
  }
  for (const auto& other : servers_->list()) {
    // Removing a relay would cut off the servers behind it. A server that names this one only in
    // AltVia does not block the removal.
    if (other.Via == name) {
      writeErr(w, 409, opt_.Name + " reaches " + other.Name + " through this server; remove " + other.Name + " first");
      co_return;
    }
  }
  // The record goes first: when it cannot be removed, the server stays reachable.
  if (Error e = servers_->del(name)) {
    writeErr(w, 500, e.text());
    co_return;
  }
  if (rec->Tunnel) (void)tr_->RemovePeer(name);
  reach_->forget(name);
  writeOK(w);
}

}  // namespace qv::console
