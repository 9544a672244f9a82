// The console's list of servers, kept in memory and mirrored to
// "servers.json" after every change.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/rfc3339.h"
#include "transport/transport.h"

namespace qv::console {

struct ServerRec {
  std::string Name;
  std::string Addr;
  std::string ControlPort;                    // decimal digits, as text
  std::optional<transport::Advert> Tunnel;    // absent for a server reached only through a relay
  std::string Via;                            // the relay through which it is reached
  bool LAN = false;                           // endpoint made from its local-network address
  std::string AltVia;                         // the relay to use when the own tunnel fails
  TimeStamp Added;
};

std::string serversToJson(const std::vector<ServerRec>& recs);
json::object serverToJson(const ServerRec& rec);
Result<std::vector<ServerRec>> serversFromJson(std::string_view text);

class ServerStore {
 public:
  static Result<std::unique_ptr<ServerStore>> load(std::string path);

  std::vector<ServerRec> list() const;  // sorted by name, byte order
  std::optional<ServerRec> get(const std::string& name) const;
  // put and del write the file first; when that fails they return its error
  // and memory stays as it was.
  Error put(ServerRec rec);
  Error del(const std::string& name);
  Error save();

 private:
  explicit ServerStore(std::string path) : path_(std::move(path)) {}
  Error change(const std::function<void(std::map<std::string, ServerRec>&)>& edit);
  const std::string path_;
  mutable std::mutex mu_;      // guards recs_
  std::mutex saveMu_;          // one change at a time, from copying the map to taking the new one
  std::map<std::string, ServerRec> recs_;
};

}  // namespace qv::console
