// The wanted peers of the transport by name, whether or not the device is
// up: the source from which peers are installed again when it comes up.
// Guarded by a readers-writer lock of its own; the transport takes its own
// lock first, then this one.
#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include "transport/transport.h"

namespace qv::tunnel {

class PeerTable {
 public:
  void set(const std::string& name, const transport::Advert& advert);
  void remove(const std::string& name);
  std::optional<transport::Advert> get(const std::string& name) const;
  // The name of a peer other than `except` whose advert has this tunnel address.
  std::optional<std::string> holderOf(const std::string& tunnelIP, const std::string& except) const;
  // A copy taken under the read lock, to work on without it.
  std::map<std::string, transport::Advert> snapshot() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, transport::Advert> peers_;
};

}  // namespace qv::tunnel
