// The agents and consoles this agent is paired with, kept in "peers.json"
// of the state directory (their CAs live in the trust store beside it).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "transport/transport.h"

namespace qv::sim {

struct PeerRecord {
  std::string name;
  std::string role;  // "console", "replication" or "observe"
  std::string addr;  // its pairing/control address on this machine, "" for a console
  std::optional<transport::Advert> tunnel;
  std::int64_t added = 0;  // Unix seconds
};

// The peer role that a code's role stands for: "console" and "observe"
// stay, anything else is a replication pairing.
std::string peerRoleFor(std::string_view codeRole);

class PeerBook {
 public:
  static Result<std::unique_ptr<PeerBook>> load(std::string path);

  // Adds or replaces the record of that name and writes the file.
  Result<void> put(PeerRecord rec);
  std::optional<PeerRecord> get(const std::string& name) const;
  // The agent (not console) recorded with that address.
  std::optional<PeerRecord> byAddr(const std::string& addr) const;
  std::vector<PeerRecord> list() const;  // by name

 private:
  explicit PeerBook(std::string path) : path_(std::move(path)) {}
  Result<void> saveLocked() const;

  std::string path_;
  mutable std::mutex mu_;
  std::vector<PeerRecord> peers_;
};

}  // namespace qv::sim
