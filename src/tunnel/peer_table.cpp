/*
 * Stores peer adverts by name; lookups share the lock and changes hold it alone. Results are
 * copies, so no caller keeps a reference into the map after the lock is released.
 */
#include "tunnel/peer_table.h"

#include <mutex>

namespace qv::tunnel {

void PeerTable::set(const std::string& name, const transport::Advert& advert) {
  std::unique_lock lk(mu_);
  // Adding a known name replaces its advert.
  peers_[name] = advert;
}

void PeerTable::remove(const std::string& name) {
  std::unique_lock lk(mu_);
  peers_.erase(name);
}

std::optional<transport::Advert> PeerTable::get(const std::string& name) const {
  std::shared_lock lk(mu_);
  auto it = peers_.find(name);
  if (it == peers_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> PeerTable::holderOf(const std::string& tunnelIP, const std::string& except) const {
  std::shared_lock lk(mu_);
  // Scans in name order and compares addresses as text, not as parsed values.
  for (const auto& [name, advert] : peers_)
    if (name != except && advert.TunnelIP == tunnelIP) return name;
  return std::nullopt;
}

std::map<std::string, transport::Advert> PeerTable::snapshot() const {
  std::shared_lock lk(mu_);
  return peers_;
}

}  // namespace qv::tunnel
