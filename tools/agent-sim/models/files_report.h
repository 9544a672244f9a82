// The site-files report behind GET "/files": the directories this agent
// copies (as a replica) or offers (otherwise). A replica runs a copy of each
// directory every period, a few seconds long, so a report shows a run in
// progress now and then, the last run of each directory and the runs of the
// last 24 hours. Everything follows from the clock, the seed and what was
// asked of the agent: changed settings, runs started by "sync now", and
// behaviour staged by a test (a safety stop, entries that fail).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct FilesInputs {
  std::string role;                   // this agent's role
  std::vector<std::string> masters;   // its replication peers when it is a replica
  std::vector<std::string> replicas;  // ... when it is a master
  std::int64_t nowMs = 0;
  std::uint64_t seed = 0;
};

inline constexpr std::int64_t kFilesPeriodS = 900;

struct FilesSet {
  std::string path;
  std::vector<std::string> exclude;
};

// How runs of one directory end from a moment on, until cleared: a safety
// stop (code, counts, whether a forced run goes through) or entries that
// could not be written.
struct FilesBehaviour {
  std::string stop;          // "", "not_offered", "master_missing", "unreachable", "list", "master_empty", "too_many", other
  std::string stoppedText;   // the agent's own text of the stop
  std::int64_t have = 0, gone = 0;
  bool needsForce = false;
  std::int64_t failed = 0;   // entries not written (the run goes through)
  std::int64_t changing = 0, skipped = 0;
  std::int64_t sinceMs = 0;
  std::int64_t confirmedFromMs = -1;  // a forced run starting then went through the stop; later runs too
};

// A run asked for by "sync now".
struct ManualRun {
  std::string path;
  std::int64_t startMs = 0, endMs = 0;
  bool force = false;
};

class FilesModel {
 public:
  FilesModel();

  boost::json::object report(const FilesInputs& in) const;
  boost::json::object discover(const FilesInputs& in) const;
  // Replaces the settings with a checked body {"minutes","bin_days","sets"}.
  Result<void> setSettings(const boost::json::object& body);
  // Starts runs now, one directory after the other (path "" for all).
  Result<void> sync(const FilesInputs& in, const std::string& path, bool force);
  // {"path", "stop", "stopped", "have", "gone", "needs_force", "failed", "changing", "skipped"} or {"path", "clear": true}.
  Result<void> stage(const boost::json::object& body, std::int64_t nowMs);
  void clearStaging();
  boost::json::object staging() const;

 private:
  int minutes_ = 15;
  int binDays_ = 14;
  std::vector<FilesSet> sets_;
  std::vector<ManualRun> manual_;
  std::map<std::string, FilesBehaviour> behaviour_;
};

}  // namespace qv::sim
