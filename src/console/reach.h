// Reaching a server by its name: the way to it (the tunnel, a chain of
// relays, or the tunnel with a relay as fallback), mutual TLS with the
// server itself over that way, one pooled HTTP client per server, and the
// JSON call to its control API that the rest of the console uses.
//
// The Console owns one Reach (Console::reach()). Every operation may run
// from any request task at once; `mu_` guards only the client map and is
// never held while dialling or sending.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "console/registry.h"
#include "net/await.h"
#include "net/http_client.h"
#include "net/stream.h"
#include "tlsutil/ca.h"
#include "tlsutil/trust.h"

namespace qv::console {

// Opens a TCP connection through the tunnel to "tunnel-ip:port"; the context
// bounds only the connecting.
using TunnelDial = std::function<Task<Result<Stream>>(Ctx, std::string address)>;

// The name of the tunnel peer that holds a tunnel address, if any.
using TunnelHolder = std::function<std::optional<std::string>(const std::string& tunnelIP)>;

// Relays a server may be reached through at most, the nearest one over the tunnel.
inline constexpr int kMaxRelayDepth = 4;
// How long the tunnel is tried before the fallback relay.
inline constexpr std::chrono::seconds kTunnelAttemptWithFallback{4};

// The most an agent's answer to a call may hold: small answers, and the
// fleet view of an agent (nodes, pairs and their day's figures).
inline constexpr std::size_t kCallAnswerLimit = 256 << 10;
inline constexpr std::size_t kOverviewAnswerLimit = 8 << 20;

class Reach : public std::enable_shared_from_this<Reach> {
 public:
  // servers and trust must outlive the Reach; tunnel may be empty (then
  // every tunnel dial fails with "wireguard is not up").
  static std::shared_ptr<Reach> make(ServerStore& servers, std::shared_ptr<tlsutil::TrustStore> trust,
                                     tlsutil::LeafPaths leaf, TunnelDial tunnel);

  // Set once, before the first dial: a server whose tunnel address another
  // peer holds is not dialled through the tunnel (that would reach the other
  // server); the attempt fails with the collision instead.
  void setTunnelHolder(TunnelHolder holder) { holder_ = std::move(holder); }

  // A raw byte stream to the control port of the named server; callers
  // start with depth 0. Errors: "%s is not in this console", "relay chain to
  // %s is too long", "via %s: %w", "tunnel: %v; via %s: %w", "%s has no route
  // (no tunnel and no relay)", and the tunnel's, trust store's and relay's
  // errors unchanged.
  Task<Result<Stream>> dial(Ctx ctx, std::string name, int depth);

  // The trust store's client settings for the server (the console's control
  // pair, only the server's authority as root) offering ALPN "http/1.1".
  // Errors: "unknown peer %q", "load control keypair: %w".
  Result<tlsutil::ClientTLS> clientTLS(const std::string& name) const;

  // One connection to the server as its client opens it: dial, then TLS
  // with clientTLS. Errors: dial's and clientTLS's unchanged, "tls with %s: %w".
  Task<Result<Stream>> connect(Ctx ctx, std::string name);

  // The server's cached client, made on first use.
  std::shared_ptr<HttpClient> client(const std::string& name);
  // Drops the server's cached client and closes its idle connections.
  void forget(const std::string& name);
  // Drops every cached client; their connections live on the event loop
  // that is about to end.
  void forgetAll();

  // Sends req with the server's client. A failed send forgets the client;
  // a GET whose context has not ended is then sent once more on a new one.
  // Errors: the client's request errors ("Get \"https://db1/...\": ...").
  Task<Result<std::shared_ptr<ClientResponse>>> do_(std::string name, ClientRequest req);

  // One JSON call to "/control/v1/api/v1" + path of the server. in, when
  // given, is sent as the JSON body; out, when given, receives the first
  // JSON value of a successful reply. Errors: the URL's, do_'s, the reply's
  // decoding error, and "%s: %s" (name, the reply's "error" text or its
  // status text) for statuses of 300 and above, and "%s: the answer is
  // larger than %d bytes" past limit (an agent's answer is read into memory).
  Task<Error> call(Ctx ctx, std::string name, std::string method, std::string path,
                   std::optional<boost::json::value> in, boost::json::value* out,
                   std::size_t limit = kCallAnswerLimit);

 private:
  Reach(ServerStore& servers, std::shared_ptr<tlsutil::TrustStore> trust, tlsutil::LeafPaths leaf,
        TunnelDial tunnel);
  Task<Result<Stream>> tunnelDial(Ctx ctx, std::string name, std::string tunnelIP, std::string address);
  // The relay handshake over an open stream to the relay, for target.
  Task<Result<Stream>> overRelay(Ctx ctx, Stream toRelay, std::string relay, std::string target);
  static Task<Result<Stream>> connectIfAlive(std::weak_ptr<Reach> self, Ctx ctx, std::string name);

  ServerStore& servers_;
  const std::shared_ptr<tlsutil::TrustStore> trust_;
  const tlsutil::LeafPaths leaf_;
  const TunnelDial tunnel_;
  TunnelHolder holder_;

  std::mutex mu_;  // guards clients_
  std::map<std::string, std::shared_ptr<HttpClient>> clients_;
};

}  // namespace qv::console
