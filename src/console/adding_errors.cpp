#include "console/adding.h"

namespace qv::console {

Error badCode(std::string msg) { return Error::make(std::move(msg), ErrKind::BadCode); }

std::string needBridgeText(const NeedBridgeInfo& i) {
  if (!i.Candidates.empty())
    return "cannot reach " + i.Name + " at " + i.Addr + ", probably behind NAT. It has to connect out to one of your servers once";
  return "cannot reach " + i.Name + " at " + i.Addr +
         ". It is probably behind NAT: first add a server with a public address, then this one";
}

Error needBridge(const NeedBridgeInfo& info) { return Error::make(needBridgeText(info), ErrKind::NeedBridge); }

}  // namespace qv::console
