// The errors adding a server can end with, beside ordinary ones.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace qv::console {

// A code the user has to replace; its text is for the user.
Error badCode(std::string msg);

// No way reaches the server: it has to connect out once (a bridge).
struct NeedBridgeInfo {
  std::string Name;  // the code's name, or its address
  std::string Addr;
  std::vector<std::string> Candidates;
};
Error needBridge(const NeedBridgeInfo& info);
std::string needBridgeText(const NeedBridgeInfo& info);

// Two servers with one tunnel address: the tunnel would carry the traffic of
// one to the other, so the second is neither added nor installed. The text
// names both and says what to do.
Error tunnelCollision(const std::string& name, const std::string& other, const std::string& tunnelIP);

}  // namespace qv::console
