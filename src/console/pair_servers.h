// Pairing two servers of the console with each other for replication: one
// agent issues a pairing code, the other redeems it (the other way round
// when that fails), then the console waits for the tunnel between them.
// Each step is kept as a message record for the page.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "msg/msg.h"
#include "net/await.h"

namespace qv::console {

// One JSON call to a server's control API (Reach::call, or a stand-in in tests).
using AgentCall = std::function<Task<Error>(Ctx ctx, std::string name, std::string method, std::string path,
                                            std::optional<boost::json::value> in, boost::json::value* out)>;

// How long the console waits for the tunnel between two paired servers.
// (Pass coroutines a named TunnelWait, never a braced temporary.)
struct TunnelWait {
  int attempts = 30;
  Clock::duration attemptLimit = std::chrono::seconds(4);
  Clock::duration pause = std::chrono::seconds(1);
};

// The steps gathered so far, also on failure.
struct PairOutcome {
  std::vector<msg::M> steps;
  Error err;
};

// Step templates.
inline constexpr const char* kStepAlreadyPaired = "{a} and {b} are already paired for replication";
inline constexpr const char* kStepCannotReach =
    "{a} cannot reach {b} directly (behind NAT or a firewall), trying the other way";
inline constexpr const char* kStepConnected = "{a} connected to {b} and they exchanged keys";
inline constexpr const char* kStepTunnelUp = "The tunnel between them is up";

// Pairs source and target unless target already lists source as a
// replication peer, then waits for their tunnel.
Task<PairOutcome> pairServers(Ctx ctx, AgentCall call, std::string source, std::string target,
                              TunnelWait wait);

// Asks target until its preflight check of source passes; appends the
// "tunnel is up" step. Errors: ctx's when it ends during a pause, else
// "paired, but %s cannot reach %s through the tunnel yet: %v".
Task<Error> waitTunnel(Ctx ctx, AgentCall call, std::string source, std::string target,
                       std::vector<msg::M>* steps, TunnelWait wait);

// "/s/" + target + "/#/setup/" + source + "/3": the target's setup guide at
// the step after pairing, with the source as the other end.
std::string pairNextPage(const std::string& source, const std::string& target);

// A pairing code fit to stand in a shell command: the characters of URL-safe
// base64 (and "=") only.
bool isPlainToken(std::string_view token);

}  // namespace qv::console
