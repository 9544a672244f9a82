/*
 * Builds the console's components over one state directory, then runs them on the calling thread's
 * event loop. New works in dependency order: the directory is prepared and locked before its files
 * are read, and certificates, transport and server store exist before the pairing manager and
 * Reach that use them. RunNotify brings the tunnel up, restores stored peers, listens, publishes
 * the URL and blocks in io.run() until the context ends or serving fails. NotifyQueue carries that
 * URL to whoever waits for it on another thread.
 */
#include "console/console.h"

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "base/files.h"
#include "console/addr.h"
#include "console/alert_service.h"
#include "console/probe_proof.h"
#include "console/state_dir.h"
#include "console/state_lock.h"
#include "net/http_server.h"
#include "net/tcp_stream.h"

namespace qv::console {

// Blocks while an earlier value is still unread: a second put waits for a get and never
// overwrites.
void NotifyQueue::put(std::string v) {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return !v_.has_value(); });
  v_ = std::move(v);
  cv_.notify_all();
}

std::optional<std::string> NotifyQueue::get(std::chrono::milliseconds d) {
  std::unique_lock lk(mu_);
  if (!cv_.wait_for(lk, d, [&] { return v_.has_value(); })) return std::nullopt;
  auto v = std::move(v_);
  // A moved-from optional still counts as holding a value. Without the reset the next put would
  // wait forever and the next get would return the leftover string.
  v_.reset();
  cv_.notify_all();
  return v;
}

Result<std::unique_ptr<Console>> Console::New(Options opt) {
  opt = applyDefaults(std::move(opt));
  if (Error e = prepareStateDir(opt.StateDir)) return fail(e);
  // The lock comes before the sweep below; otherwise a second console on the same directory could
  // delete temporary files that the first is still writing.
  auto fd = lockState(opt.StateDir);
  if (!fd) return fail(fd.error());

  std::unique_ptr<Console> c(new Console());
  c->opt_ = opt;
  c->lock_ = *fd;
  c->log_ = Logger().with("component", "console");
  // What a kill left half-written is never read; the complete file it was
  // to replace is still in place.
  if (auto swept = sweepUnfinishedWrites(opt.StateDir); !swept) {
    c->log_.warn("temporary files not removed", {{"err", swept.error()}});
  } else if (!swept->empty()) {
    std::string names;
    for (const auto& n : *swept) names += (names.empty() ? "" : " ") + n;
    c->log_.info("unfinished writes removed", {{"files", names}});
  }
  // Created this early because Auth::load is handed the pool's executor.
  c->workers_ = std::make_unique<asio::thread_pool>(2);
  c->loopback_ = isLoopback(opt.Listen);

  auto ca = tlsutil::EnsureCA(joinPath(opt.StateDir, "ca"));
  if (!ca) return fail(Error::wrap("console CA", ca.error()));
  c->ca_ = std::move(*ca);
  auto leaf = c->ca_->EnsureLeafCerts();
  if (!leaf) return fail(leaf.error());
  c->leaf_ = *leaf;
  auto trust = tlsutil::NewTrustStore(*c->ca_, joinPath(opt.StateDir, "peers"));
  if (!trust) return fail(trust.error());
  c->trust_ = *trust;

  tunnel::WireGuardConfig wg;
  wg.ListenPort = opt.WGPort;
  wg.PrivateKeyPath = joinPath(opt.StateDir, "wireguard.key");
  wg.Netstack = true;
  auto transport = tunnel::NewWireGuard(wg);
  if (!transport) return fail(transport.error());
  c->tr_ = std::move(*transport);

  auto servers = ServerStore::load(joinPath(opt.StateDir, "servers.json"));
  if (!servers) return fail(servers.error());
  c->servers_ = std::move(*servers);

  auto auth = Auth::load(joinPath(opt.StateDir, "password"), c->workers_->get_executor());
  if (!auth) return fail(auth.error());
  c->auth_ = std::move(*auth);
  if (c->loopback_) {
    // 720 hours are 30 days. A console that listens beyond loopback keeps the limits Auth sets
    // itself.
    c->auth_->setTTL(std::chrono::hours(720));
    c->auth_->setMaxAge(std::chrono::hours(720));
  }

  auto probeKey = LoadOrCreateProbeKey(opt.StateDir);
  if (!probeKey) return fail(probeKey.error());
  c->probeKey_ = std::move(*probeKey);

  auto alerts = AlertService::open(opt.StateDir, c->log_, opt.Name, opt.OnEvent);
  if (!alerts) return fail(alerts.error());
  c->alerts_ = std::move(*alerts);

  c->pairing_ = std::make_unique<pairing::Manager>(opt.Name, std::string(), *c->ca_, c->trust_, c->leaf_, c->tr_.get());
  // The callback may keep a bare pointer: the Console sits on the heap, so its address stays the
  // same when the unique_ptr moves to the caller.
  Console* self = c.get();
  c->pairing_->setPeerCheck([self](const pairing::PeerFacts& f) { return self->checkNewPeer(f); });
  // Agent conversations reach tunnel addresses through the transport.
  auto* wgt = c->tr_.get();
  c->reach_ = Reach::make(*c->servers_, c->trust_, c->leaf_, [wgt](Ctx ctx, std::string address) {
    return wgt->DialContext(std::move(ctx), "tcp", std::move(address));
  });
  c->reach_->setTunnelHolder([wgt](const std::string& ip) { return wgt->PeerWithTunnelIP(ip); });
  return c;
}

Console::~Console() {
  // Lets running pool tasks finish before any member is destroyed. workers_ is declared ahead of
  // auth_, alerts_ and reach_, so those would otherwise be gone before the pool's own destructor
  // stops its threads.
  if (workers_) workers_->join();
  // The lock descriptor stays open: the state directory stays claimed until the process ends.
}

Error Console::RunNotify(Ctx ctx, NotifyQueue* notify) {
  asio::io_context io(1);
  auto ex = io.get_executor();

  if (auto up = tr_->UpNow(); !up) return Error::wrap("wireguard", up.error());
  // The tunnel goes down on every way out of here.
  struct TunnelDown {
    tunnel::WireGuardTransport& tr;
    ~TunnelDown() { (void)tr.Down(); }
  } tunnelDown{*tr_};
  for (const auto& rec : servers_->list()) {
    // Servers without tunnel data, or reached via another server, have no WireGuard peer of their
    // own to restore.
    if (!rec.Tunnel || !rec.Via.empty()) continue;
    // Stored by an older version: the first in name order keeps the address.
    if (auto holder = tr_->PeerWithTunnelIP(rec.Tunnel->TunnelIP); holder && *holder != rec.Name) {
      log_.warn("restore server failed",
                {{"server", rec.Name}, {"err", tunnelCollision(rec.Name, *holder, rec.Tunnel->TunnelIP)}});
      continue;
    }
    if (auto r = tr_->AddPeer(rec.Name, *rec.Tunnel); !r)
      log_.warn("restore server failed", {{"server", rec.Name}, {"err", r.error()}});
  }

  HttpServerOptions so;
  so.handler = handler();
  so.readHeaderTimeout = std::chrono::seconds(10);
  if (!loopback_) {
    auto tls = tlsutil::WebServerTLS(leaf_.WebCert, leaf_.WebKey);
    if (!tls) return tls.error();
    so.tls = *tls;
  }
  auto server = std::make_shared<HttpServer>(ex, so);
  if (Error e = server->listen(opt_.Listen)) return e;

  // Read back from the socket after listen, so a port left to the system appears in the URL as the
  // number really bound.
  auto ep = server->localEndpoint();
  boundAddr_ = joinHostPort(ep.address().to_string(), std::to_string(ep.port()));
  std::string scheme = loopback_ ? "http" : "https";
  std::string url = scheme + "://" + displayAddr(joinHostPort(ep.address().to_string(), std::to_string(ep.port()))) + "/";

  Error result;
  Error serveErr;
  bool serveDone = false;
  // Never expires by itself; it serves as a signal that cancel() raises, either when the context
  // ends or when serving fails.
  asio::steady_timer wake(ex, asio::steady_timer::time_point::max());
  // The cancel is posted so that it runs on the loop's thread: an asio timer must not be touched
  // from two threads at once.
  DoneGuard onEnd(ctx, [&io, &wake] { asio::post(io, [&wake] { wake.cancel(); }); });

  // The coroutine closures live on this stack frame until io.run() returns.
  auto serveTask = [&]() -> Task<void> {
    Error e = co_await server->serve();
    serveDone = true;
    if (e) {
      // Stored before the cancel, because stopTask decides by serveErr whether to report a failure
      // or shut down gracefully.
      serveErr = e;
      wake.cancel();
    }
  };
  asio::co_spawn(ex, serveTask(), asio::detached);
  asio::co_spawn(ex, alerts_->run(ctx, [this](Ctx c) { return buildOverview(std::move(c)); }, workers_->get_executor()),
                 asio::detached);

  // The socket is already listening, so a client that connects before io.run() starts simply waits
  // in the backlog.
  if (notify) notify->put(url);
  log_.info("console ready", {{"url", url.substr(0, url.size() - 1)},
                              {"name", opt_.Name},
                              {"tunnel_ip", tr_->LocalIP().String()},
                              {"servers", static_cast<long>(servers_->list().size())},
                              {"state", opt_.StateDir}});

  auto stopTask = [&]() -> Task<void> {
    co_await wake.async_wait(useTuple);
    if (serveErr) {
      result = serveErr;
    } else {
      // Built on a background context: ctx has usually ended by now, and a child of it would leave
      // the shutdown no time at all.
      auto sctx = Context::withTimeout(Context::background(), std::chrono::seconds(5), ex);
      result = co_await server->shutdown(sctx);
    }
    // Ends io.run() even if other coroutines or timers are still pending on the loop.
    io.stop();
  };
  asio::co_spawn(ex, stopTask(), asio::detached);
  io.run();
  // Pooled agent connections belong to this event loop: close them while it exists.
  reach_->forgetAll();
  return result;
}

}  // namespace qv::console
