// Putting production back to an earlier moment, as both ends see it. The
// replica that keeps the history runs the job and tells its master the
// schedule once at the start; from then on each end reads its own part from
// the clock: the replica its job (kind "rollback", with a log), the master
// the "rollback" member of its switch state, with writes frozen while the
// job is announced.
#pragma once

#include <cstdint>
#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct RollbackSchedule {
  std::string master, replica;
  std::int64_t startMs = 0;
  std::int64_t stepMs = 2000;
  bool stay = false;        // the replica stays the master afterwards
  std::string failPhase;    // "announced", "copying" or "returning": it fails there
  std::string error;
  std::string what;         // the moment, for the log
};

// The master's phase: "announced", "copying", "returning", "done" or "failed".
std::string rollbackPhase(const RollbackSchedule& s, std::int64_t nowMs);
std::int64_t rollbackEndMs(const RollbackSchedule& s);
bool rollbackRunning(const RollbackSchedule& s, std::int64_t nowMs);

// The replica's job and the master's "rollback" member of the switch state.
boost::json::object rollbackJob(const RollbackSchedule& s, std::int64_t nowMs);
boost::json::object rollbackPart(const RollbackSchedule& s, std::int64_t nowMs);

// What the replica sends its master.
boost::json::object scheduleToJson(const RollbackSchedule& s);
Result<RollbackSchedule> scheduleFromJson(const boost::json::object& o);

}  // namespace qv::sim
