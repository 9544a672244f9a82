// The messages the stand-in agent records: changes of state, newest first,
// with the problems still going on, each title and detail as English text
// and as a message record. Tests add events through the admin endpoint.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

class EventLog {
 public:
  EventLog(std::int64_t startedMs, const std::string& version);

  // {"events": newest first, at most limit; "open": problems going on}.
  boost::json::object list(std::size_t limit) const;
  // {"kind": "behind" | "stopped" | "resumed" | "started", or "title"/"title_msg" and "detail"/"detail_msg";
  //  "level", "state", "open" (bool), "count", "ago_s", "n", "replica", "master", "code"}.
  Result<boost::json::object> add(const boost::json::object& body, std::int64_t nowMs);
  void clear();

 private:
  std::int64_t nextId_ = 1;
  std::vector<boost::json::object> events_;  // oldest first
  std::vector<boost::json::object> open_;
};

}  // namespace qv::sim
