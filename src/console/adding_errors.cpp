/*
 * Builds the errors for a server that cannot be added, each tagged with its own ErrKind so that a
 * caller can tell the cases apart without parsing the text.
 */
#include "console/adding.h"

namespace qv::console {

Error badCode(std::string msg) { return Error::make(std::move(msg), ErrKind::BadCode); }

std::string needBridgeText(const NeedBridgeInfo& i) {
  // Only whether Candidates is empty matters here; with none, the advice is to add a publicly
  // reachable server first.
  if (!i.Candidates.empty())
    return "cannot reach " + i.Name + " at " + i.Addr + ", probably behind NAT. It has to connect out to one of your servers once";
  return "cannot reach " + i.Name + " at " + i.Addr +
         ". It is probably behind NAT: first add a server with a public address, then this one";
}

Error needBridge(const NeedBridgeInfo& info) { return Error::make(needBridgeText(info), ErrKind::NeedBridge); }

Error tunnelCollision(const std::string& name, const std::string& other, const std::string& tunnelIP) {
  return Error::make("tunnel address collision: " + name + " and " + other + " both have " + tunnelIP +
                         " (regenerate the WireGuard key on one of them)",
                     ErrKind::Collision);
}

}  // namespace qv::console
