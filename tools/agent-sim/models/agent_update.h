// The agent's own updates ("/update", "/update/check", "/update/install"):
// what a look for a newer version finds, and an installation that restarts
// the agent, runs the new version for a while and then either keeps it or
// puts the previous one back. What a look finds and how an installation
// ends are set through PUT /admin/update. Times are passed in.
#pragma once

#include <cstdint>
#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct UpdateSettings {
  bool enabled = true;
  bool available = false;   // a look finds a newer version
  std::string latest;       // that version; "" makes one from the running version
  std::string error;        // a look fails with this
  boost::json::object changes;  // language code -> lines
  std::string replicaFirst;
  std::string blocked;
  std::string notes;
  std::string outcome = "ok";  // "ok", or "put_back": the new version does not prove itself
  std::string detail = "The new version stopped twice within its first minute.";
  std::int64_t restartMs = 3000;  // the agent answers nothing while it restarts
  std::int64_t proveMs = 12000;   // the new version runs this long before it counts
};

Result<UpdateSettings> updateSettingsFromJson(const boost::json::object& in);
boost::json::object updateSettingsToJson(const UpdateSettings& s);

class AgentUpdate {
 public:
  explicit AgentUpdate(std::string version) : installed_(std::move(version)) {}

  void configure(UpdateSettings s) { settings_ = std::move(s); }
  const UpdateSettings& settings() const { return settings_; }

  // The version running at nowMs (the new one from its restart on, until it
  // is put back).
  std::string running(std::int64_t nowMs);
  // True while the agent restarts into the new version.
  bool restarting(std::int64_t nowMs);

  boost::json::object record(std::int64_t nowMs);
  boost::json::object check(std::int64_t nowMs);
  // The version being installed, or why not.
  Result<std::string> install(std::int64_t nowMs);

 private:
  // Ends an installation whose time is up.
  void settle(std::int64_t nowMs);
  std::string latest() const;

  UpdateSettings settings_;
  std::string installed_;
  std::string pending_;
  std::int64_t installStart_ = 0;
  std::int64_t checkedAt_ = 0;  // Unix ms, 0: never looked
  bool found_ = false;
  std::string checkError_;
  boost::json::object last_;
};

}  // namespace qv::sim
