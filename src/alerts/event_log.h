// The event log in the state directory: the last events (at most 1,000,
// none older than 30 days) and which of them the administrator has seen.
// Written whole to a temporary file and renamed over the old one, so a
// crash leaves either the old or the new log.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alerts/event.h"
#include "base/log.h"

namespace qv::alerts {

struct EventLogLimits {
  std::size_t maxEvents = 1000;
  std::int64_t maxAgeMs = 30LL * 24 * 3600 * 1000;
};

class EventLog {
 public:
  // Loads the log at path. A file that cannot be read as a log is kept
  // aside as path + ".bad" (with a WARN record) and the log starts empty.
  static std::unique_ptr<EventLog> open(std::string path, Logger log, EventLogLimits lim = {});

  // Gives the events their numbers, keeps them and drops what is past the
  // limits (nowMs decides the age). Answers the numbered events. Does not
  // write: call save() (off the event loop) afterwards.
  std::vector<Event> append(std::vector<Event> events, std::int64_t nowMs);
  // Everything after seq counts as not seen. Numbers beyond the last event
  // are taken as the last.
  void markSeen(std::int64_t seq);
  // Writes the current log. Safe from any thread; writes run one at a time.
  Error save();

  struct Snapshot {
    std::vector<Event> events;  // oldest first
    std::int64_t seen = 0;
    std::int64_t unseen = 0;
  };
  Snapshot snapshot() const;

  const std::string& path() const { return path_; }

 private:
  EventLog(std::string path, Logger log, EventLogLimits lim) : path_(std::move(path)), log_(std::move(log)), lim_(lim) {}
  std::string encodeLocked() const;

  std::string path_;
  Logger log_;
  EventLogLimits lim_;
  mutable std::mutex mu_;  // events_, seen_, next_
  std::mutex saveMu_;      // one write at a time
  std::vector<Event> events_;
  std::int64_t seen_ = 0;
  std::int64_t next_ = 1;
};

// The log file's JSON form and back; errors name what is wrong.
struct EventLogFile {
  std::vector<Event> events;
  std::int64_t seen = 0;
  std::int64_t next = 1;
};
Result<EventLogFile> eventLogFromJson(std::string_view text);

}  // namespace qv::alerts
