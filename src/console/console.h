// The console service: its state directory, its components and its HTTP
// surface. New builds it without opening a socket; RunNotify serves it until
// its context ends.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/log_limiter.h"
#include "console/adding.h"
#include "console/auth.h"
#include "console/options.h"
#include "console/overview.h"
#include "console/pair_servers.h"
#include "console/reach.h"
#include "console/registry.h"
#include "pairing/pairing.h"
#include "pairing/token.h"
#include "tlsutil/ca.h"
#include "tunnel/wireguard_transport.h"
#include "tlsutil/trust.h"
#include "net/http.h"

namespace qv::console {

// A queue with room for one value: RunNotify puts the readiness URL on it.
class NotifyQueue {
 public:
  void put(std::string v);
  // Waits up to d for the value.
  std::optional<std::string> get(std::chrono::milliseconds d);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<std::string> v_;
};

class AlertService;

class Console {
 public:
  static Result<std::unique_ptr<Console>> New(Options opt);
  ~Console();

  // Runs until ctx ends (graceful shutdown, at most 5 s) or serving fails.
  // Blocks the calling thread, which becomes the console's event loop.
  Error RunNotify(Ctx ctx, NotifyQueue* notify);

  const Options& options() const { return opt_; }
  Auth& auth() { return *auth_; }
  ServerStore& servers() { return *servers_; }
  tunnel::WireGuardTransport& transport() { return *tr_; }
  pairing::Manager& pairingManager() { return *pairing_; }
  tlsutil::TrustStore& trust() { return *trust_; }
  const tlsutil::LeafPaths& leaf() const { return leaf_; }

  // The request handler with every route and guard (built by RunNotify).
  Handler handler();

  // ---- Adding and removing servers (console/adding.cpp) ----
  struct AddOutcome {
    std::optional<ServerRec> rec;  // set once the pairing gave a name
    Error err;
    std::optional<NeedBridgeInfo> bridge;
  };
  Task<AddOutcome> AddServer(Ctx ctx, std::string code);

  // The fleet watcher and its event log, settings and channels.
  AlertService& alerts() { return *alerts_; }

  // Asks every stored server at once and merges their views (console/overview.cpp).
  Task<Overview> buildOverview(Ctx ctx);

  // ---- Reaching a server (console/reach.h) ----
  // dial, clientTLS, client, forget, call and do_ of every agent conversation.
  Reach& reach() { return *reach_; }

 private:
  Console() = default;

  Handler need(Handler h);
  Handler needPage(Handler h);
  Task<void> hState(ResponseWriter& w, HttpRequest& r);
  Task<void> hSetup(ResponseWriter& w, HttpRequest& r);
  Task<void> hLogin(ResponseWriter& w, HttpRequest& r);
  Task<void> hLogout(ResponseWriter& w, HttpRequest& r);
  Task<void> hPassword(ResponseWriter& w, HttpRequest& r);
  Task<void> hManual(ResponseWriter& w, HttpRequest& r);
  Task<void> hAdd(ResponseWriter& w, HttpRequest& r);
  Task<void> hOverview(ResponseWriter& w, HttpRequest& r);  // console/overview.cpp
  Task<void> hProxy(ResponseWriter& w, HttpRequest& r);     // console/proxy.cpp
  Task<void> hPair(ResponseWriter& w, HttpRequest& r);      // console/pair_servers.cpp
  Task<void> hBridge(ResponseWriter& w, HttpRequest& r);    // console/pair_servers.cpp
  Task<void> hRemove(ResponseWriter& w, HttpRequest& r);
  Task<AddOutcome> finishDirect(Ctx ctx, pairing::Token tok, std::string port, std::string wayAddr, bool local,
                                pairing::PairResult res);
  Task<Result<bool>> probeTcp(Ctx ctx, std::string addr, std::chrono::milliseconds limit);
  Task<std::string> findRelay(Ctx ctx, std::string name);
  Task<Error> waitReachable(Ctx ctx, std::string name);
  Error putServer(const ServerRec& rec);
  // The tunnel address must not be another stored server's or another
  // tunnel peer's. Error: tunnelCollision naming both.
  Error tunnelAddressFree(const std::string& name, const std::string& tunnelIP) const;
  // Asked by the pairing exchange before anything is stored: whether the
  // agent may become (or replace) the server of its name.
  Error checkNewPeer(const pairing::PeerFacts& f) const;
  Task<void> hDashboardFiles(ResponseWriter& w, HttpRequest& r);

  // ---- Pairing two servers (console/pair_servers.cpp) ----
  // Pairs through the two agents' calls; the steps so far come back also on failure.
  Task<PairOutcome> PairServers(Ctx ctx, std::string source, std::string target);

  Options opt_;
  Logger log_;
  LogLimiter loginWarnings_{std::chrono::seconds(10)};
  std::unique_ptr<asio::thread_pool> workers_;  // bcrypt and other blocking work
  std::optional<tlsutil::CA> ca_;
  tlsutil::LeafPaths leaf_;
  std::shared_ptr<tlsutil::TrustStore> trust_;
  std::unique_ptr<tunnel::WireGuardTransport> tr_;
  std::unique_ptr<pairing::Manager> pairing_;
  std::unique_ptr<ServerStore> servers_;
  std::unique_ptr<Auth> auth_;
  Handler dashboardFiles_;
  int lock_ = -1;  // console.lock, held for the life of the process
  bool loopback_ = true;
  std::string probeKey_;   // answers the window's probe (console/probe_proof.h)
  std::string boundAddr_;  // host:port the server listens on, once it does

  std::unique_ptr<AlertService> alerts_;

  // ---- Reaching a server ----
  // Declared last: it refers to servers_, trust_ and tr_, so it goes first.
  std::shared_ptr<Reach> reach_;
};

inline constexpr const char* kProduct = "Quorvantis";
inline constexpr const char* kPublisher = "Vellamor";
inline constexpr const char* kWebsite = "https://quorvantis.com";

}  // namespace qv::console
