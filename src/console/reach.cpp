/*
 * Finds a way to a named server, then runs mutual TLS and HTTP over it. A request enters at call
 * or do_, takes the server's pooled client, and that client opens connections through
 * connectIfAlive and connect, which dials and then adds TLS. dial calls itself for relays, so a
 * chain is built from the far end: the relay nearest the console is reached first, and each
 * overRelay call extends the stream by one server. A failed send drops the client, so later
 * requests start on a new pool.
 */
#include "console/reach.h"

#include <openssl/ssl.h>

#include "base/json.h"
#include "console/adding.h"
#include "console/agent_url.h"
#include "console/json_reply.h"
#include "control/relay.h"
#include "net/tls_stream.h"

namespace qv::console {

namespace {
// ALPN wire format: one length byte, then the name. The 8 counts the characters of "http/1.1", so
// the array has 9 bytes and no terminating zero.
constexpr unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
}  // namespace

std::shared_ptr<Reach> Reach::make(ServerStore& servers, std::shared_ptr<tlsutil::TrustStore> trust,
                                   tlsutil::LeafPaths leaf, TunnelDial tunnel) {
  return std::shared_ptr<Reach>(new Reach(servers, std::move(trust), std::move(leaf), std::move(tunnel)));
}

Reach::Reach(ServerStore& servers, std::shared_ptr<tlsutil::TrustStore> trust, tlsutil::LeafPaths leaf,
             TunnelDial tunnel)
    : servers_(servers), trust_(std::move(trust)), leaf_(std::move(leaf)), tunnel_(std::move(tunnel)) {}

// The checks come before any connecting. With no holder set, or when the address belongs to nobody
// or to this very server, the dial goes ahead; only a different holder's name stops it.
Task<Result<Stream>> Reach::tunnelDial(Ctx ctx, std::string name, std::string tunnelIP, std::string address) {
  if (!tunnel_) co_return fail("wireguard is not up");
  if (holder_)
    if (auto other = holder_(tunnelIP); other && *other != name) co_return fail(tunnelCollision(name, *other, tunnelIP));
  co_return co_await tunnel_(std::move(ctx), std::move(address));
}

// The TLS settings are those of the relay, not of target: this handshake is with the relay, and
// the TLS with target is laid over the returned stream later. toRelay belongs to this call, so it
// has to be closed when the settings fail before DialRelay takes it over.
Task<Result<Stream>> Reach::overRelay(Ctx ctx, Stream toRelay, std::string relay, std::string target) {
  auto settings = clientTLS(relay);
  if (!settings) {
    toRelay.close();
    co_return fail(settings.error());
  }
  tlsutil::ClientTLS s = *settings;
  co_return co_await control::DialRelay(std::move(ctx), std::move(toRelay), std::move(s), std::move(target));
}

// Via wins over Tunnel: a record that has both is dialled through its relay only. AltVia is looked
// at only for a record with a tunnel, after the tunnel attempt has failed.
Task<Result<Stream>> Reach::dial(Ctx ctx, std::string name, int depth) {
  auto rec = servers_.get(name);
  if (!rec) co_return fail(name + " is not in this console");

  if (!rec->Via.empty()) {
    // Also ends a loop of relays that name each other. The server asked for has depth 0 and its
    // relays 1 to 4; with kMaxRelayDepth at 4, the server at depth 4 may still be dialled through
    // the tunnel but may not add a fifth relay.
    if (depth >= kMaxRelayDepth) co_return fail("relay chain to " + name + " is too long");
    auto toRelay = co_await dial(ctx, rec->Via, depth + 1);
    if (!toRelay) co_return fail(Error::wrap("via " + rec->Via, toRelay.error()));
    co_return co_await overRelay(ctx, std::move(*toRelay), rec->Via, name);
  }

  if (rec->Tunnel) {
    const std::string& ip = rec->Tunnel->TunnelIP;
    std::string address = ip.find(':') != std::string::npos ? "[" + ip + "]:" + rec->ControlPort
                                                            : ip + ":" + rec->ControlPort;
    bool fallback = !rec->AltVia.empty();
    Ctx attempt = ctx;
    // The limit sits on a child context, so when it runs out ctx itself is still usable for the
    // relay. Without a fallback the tunnel may take as long as ctx allows.
    if (fallback) attempt = Context::withTimeout(ctx, kTunnelAttemptWithFallback, co_await asio::this_coro::executor);
    auto s = co_await tunnelDial(attempt, name, ip, address);
    if (fallback) attempt->cancel();  // the limit covers the attempt only, not the stream
    if (s) co_return s;
    // The same depth limit as for Via. A server at depth 4 reports its tunnel error and leaves its
    // fallback relay untried.
    if (!fallback || depth > kMaxRelayDepth - 1) co_return fail(s.error());

    auto toRelay = co_await dial(ctx, rec->AltVia, depth + 1);
    if (!toRelay)
      co_return fail(Error::withCause("tunnel: " + s.error().text() + "; via " + rec->AltVia + ": " +
                                          toRelay.error().text(),
                                      toRelay.error()));
    co_return co_await overRelay(ctx, std::move(*toRelay), rec->AltVia, name);
  }

  co_return fail(name + " has no route (no tunnel and no relay)");
}

Result<tlsutil::ClientTLS> Reach::clientTLS(const std::string& name) const {
  auto c = trust_->ClientTLSConfig(leaf_.ControlCert, leaf_.ControlKey, name);
  if (!c) return fail(c.error());
  // The context is new for every call, so it is ours to change.
  if (SSL_CTX_set_alpn_protos(c->ctx.get(), kHttp11, sizeof kHttp11) != 0) return fail("tls: cannot set alpn");
  return c;
}

// The relay handshakes, if any, are done by dial; the TLS here is with the named server itself, so
// its identity is checked whichever way was taken. The open stream must be closed by hand if
// clientTLS fails.
Task<Result<Stream>> Reach::connect(Ctx ctx, std::string name) {
  auto s = co_await dial(ctx, name, 0);
  if (!s) co_return s;
  auto settings = clientTLS(name);
  if (!settings) {
    s->close();
    co_return fail(settings.error());
  }
  TlsClientOptions opt;
  opt.ctx = settings->ctx;
  opt.serverName = settings->serverName;
  auto tls = co_await tlsClient(ctx, *s, opt);  // closes the stream on failure
  if (!tls) co_return fail(Error::withCause("tls with " + name + ": " + tls.error().text(), tls.error()));
  co_return tls;
}

// The weak pointer and the name are taken by value, so they live in the coroutine's frame and not
// in the client's dial function. r keeps the Reach alive until connect has finished, even if its
// owner lets go meanwhile.
Task<Result<Stream>> Reach::connectIfAlive(std::weak_ptr<Reach> self, Ctx ctx, std::string name) {
  auto r = self.lock();
  if (!r) co_return fail("console is shutting down");
  co_return co_await r->connect(std::move(ctx), std::move(name));
}

std::shared_ptr<HttpClient> Reach::client(const std::string& name) {
  // Held over both the search and the insert, so two first requests for one server share a client.
  // Making the client does not connect; that happens in o.dial, later and without the lock.
  std::lock_guard lk(mu_);
  auto it = clients_.find(name);
  if (it != clients_.end()) return it->second;
  HttpClientOptions o;
  // The client opens connections under a context of its own, so a
  // connection still opening when its request gives up is kept for later.
  o.dial = [self = weak_from_this(), name](Ctx ctx) { return connectIfAlive(self, std::move(ctx), name); };
  o.maxIdle = 4;
  o.idleTimeout = std::chrono::seconds(45);
  o.responseHeaderTimeout = std::chrono::seconds(25);
  auto c = HttpClient::make(std::move(o));
  clients_.emplace(name, c);
  return c;
}

// Requests that already hold the client keep it through their shared pointer; only the map entry
// goes. The client is moved out first so that closeIdle runs after the lock is released.
void Reach::forget(const std::string& name) {
  std::shared_ptr<HttpClient> old;
  {
    std::lock_guard lk(mu_);
    auto it = clients_.find(name);
    if (it == clients_.end()) return;
    old = std::move(it->second);
    clients_.erase(it);
  }
  old->closeIdle();
}

void Reach::forgetAll() {
  std::map<std::string, std::shared_ptr<HttpClient>> old;
  {
    std::lock_guard lk(mu_);
    old.swap(clients_);
  }
  for (auto& [name, c] : old) c->closeIdle();
}

Task<Result<std::shared_ptr<ClientResponse>>> Reach::do_(std::string name, ClientRequest req) {
  // Only a GET can go out twice, and not with a streamed body (it has been
  // read, at least in part); the copy is kept for that case alone.
  std::optional<ClientRequest> again;
  if (req.method == "GET" && !req.bodySource) again = req;
  // req is moved from here, which is why the copy for a second attempt had to be made beforehand.
  auto r = co_await client(name)->send(std::move(req));
  if (r) co_return r;
  forget(name);  // the broken connection goes with its client
  if (!again || (again->ctx && again->ctx->done())) co_return r;
  co_return co_await client(name)->send(std::move(*again));
}

Task<Error> Reach::call(Ctx ctx, std::string name, std::string method, std::string path,
                        std::optional<boost::json::value> in, boost::json::value* out, std::size_t limit) {
  auto url = agentUrl(name, path);
  if (!url) co_return url.error();
  ClientRequest req;
  req.method = std::move(method);
  req.url = std::move(*url);
  req.ctx = std::move(ctx);
  if (in) req.body = jsonEncode(*in);
  req.headers.set("Content-Type", "application/json");

  auto resp = co_await do_(name, std::move(req));
  if (!resp) co_return resp.error();
  auto& rs = **resp;
  // One byte more than allowed is asked for, to tell a full answer from one that is too large:
  // with a limit of 262144, a body of that size passes and one of 262145 is refused.
  auto body = co_await rs.readAll(limit + 1);
  rs.close();
  if (body && body->size() > limit)
    co_return Error::make(name + ": the answer is larger than " + std::to_string(limit) + " bytes");
  if (rs.status < 300) {
    // A caller that wants no value gets success from the status alone, even if the body could not
    // be read or is not JSON.
    if (!out) co_return Error();
    if (!body) co_return body.error();
    auto v = decodeFirstJson(*body);
    if (!v) co_return v.error();
    *out = std::move(*v);
    co_return Error();
  }
  // A body that failed to load does not hide the server's refusal: the status text stands in for
  // it.
  std::string text = body ? replyErrorText(*body) : std::string();
  if (text.empty()) text = rs.statusText();
  co_return Error::make(name + ": " + text);
}

}  // namespace qv::console
