// The stand-in agent's history: full copies of the replica's data taken on
// schedule, the binary log kept since the oldest copy, markers, the sizing
// of a budget, and a second MariaDB built as of a chosen moment. Everything
// moves with the clock passed in (Unix milliseconds), so a test can compute
// what it will see; failures are staged through the admin endpoint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct HistoryCopy {
  std::int64_t startedMs = 0;
  std::int64_t finishedMs = 0;
  std::int64_t bytes = 0;     // compressed, as kept
  std::int64_t rawBytes = 0;  // before compression
  std::string file;           // its place in the binary log
  std::int64_t pos = 0;
};

struct HistoryMarker {
  std::int64_t id = 0;
  std::int64_t atMs = 0;
  std::string name;
  bool automatic = false;
  std::string origin;  // server where it was made
  bool pinned = false;
};

// The second MariaDB: its phases follow from when it was asked for.
struct HistoryRestore {
  std::int64_t startedMs = 0;
  std::int64_t targetMs = 0;
  std::string marker;  // name, "" for a time
  bool exact = false;
  std::string failPhase;  // the phase where it fails ("" : it does not)
  std::string error;
  std::int64_t removeMs = 0;  // removal asked at (0: not asked)
};

// An action that fails with an agent error text and an HTTP status.
struct HistoryRefusal {
  int status = 400;
  std::string text;
};

// English size text as the agent writes it: "6.1 GiB".
std::string historySizeText(std::int64_t bytes);
// Unix milliseconds of an RFC 3339 UTC text ("2026-12-16T10:30:00Z", with
// optional fractions), or nothing.
std::optional<std::int64_t> parseUtcMs(std::string_view text);
std::string utcTextMs(std::int64_t ms);

class HistoryModel {
 public:
  HistoryModel(std::string node, std::uint64_t seed);

  // GET "/history" and GET "/history/sizing" (budget 0: the suggestion).
  boost::json::object status(std::int64_t nowMs);
  boost::json::object sizing(std::int64_t every, std::int64_t budget, std::int64_t nowMs);

  // The actions; each returns a refusal or nothing.
  std::optional<HistoryRefusal> setKeeping(bool enabled, std::int64_t budget, std::int64_t every, std::int64_t nowMs);
  std::optional<HistoryRefusal> chooseDir(const std::string& dir);
  std::optional<HistoryRefusal> clear(std::int64_t nowMs);
  std::optional<HistoryRefusal> copyNow(std::int64_t nowMs);
  std::optional<HistoryRefusal> restoreAt(std::int64_t targetMs, std::int64_t nowMs);
  std::optional<HistoryRefusal> restoreToMarker(std::int64_t id, std::int64_t nowMs);
  std::optional<HistoryRefusal> removeRestore(std::int64_t nowMs);
  Result<HistoryMarker> addMarker(const std::string& name, bool automatic, std::int64_t nowMs);
  std::optional<HistoryRefusal> pin(std::int64_t id, bool pinned);

  // Markers made on this server (GET "/history/markers").
  boost::json::array ownMarkers() const;
  // Markers fetched from the server where they were made.
  void takeFetched(const std::string& origin, const boost::json::array& markers);

  // Whether a second MariaDB is ready (production can be put back to it),
  // and its moment.
  bool restoreReady(std::int64_t nowMs) const;
  std::string restoreWhat() const;
  // After production was put back: the second MariaDB is gone, a pinned
  // marker holds what was left behind, and a new chain starts with a copy.
  void afterRollback(std::int64_t startedMs, std::int64_t nowMs);

  // Admin staging: {"kept_days", "budget", "every", "copy_s", "restore_step_s",
  // "fail_copy", "fail_restore": {"phase", "error"}, "problem": {"code",
  // "text"}, "broken", "free_bytes", "measured_days", "since_replica",
  // "clear": true}; unknown members refused.
  Result<void> stage(const boost::json::object& in, std::int64_t nowMs);
  boost::json::object staging() const;

 private:
  void advance(std::int64_t nowMs);
  void startCopy(std::int64_t startMs);
  void finishCopy(std::int64_t nowMs);
  void trim(std::int64_t nowMs);
  std::int64_t dataBytes() const;
  double copyRatio() const;
  std::int64_t oneCopy() const;
  std::int64_t logBytesBetween(std::int64_t fromMs, std::int64_t toMs) const;  // raw
  std::int64_t dailyAvg() const;
  std::int64_t dailyMax() const;
  std::int64_t logBytes(std::int64_t nowMs) const;  // kept, compressed
  std::int64_t copyBytes() const;
  std::optional<std::int64_t> fromMs() const;
  std::int64_t needAtLeast(std::int64_t every) const;
  std::string restorePhase(std::int64_t nowMs) const;
  bool inOldChain(std::int64_t atMs) const;
  std::int64_t newMarkerId();
  void startRestore(std::int64_t targetMs, const std::string& marker, std::int64_t nowMs);
  boost::json::object markerJson(const HistoryMarker& m, const std::optional<std::int64_t>& from) const;

  std::string node_;
  std::uint64_t seed_;
  bool enabled_ = false;
  std::int64_t budget_ = 0;
  std::int64_t every_ = 7;
  std::string dir_;  // "" : the default place
  std::vector<HistoryCopy> copies_;  // newest first
  std::int64_t chainStartMs_ = 0;    // the binary log is kept from here
  std::optional<HistoryCopy> run_;   // a copy being taken
  std::optional<HistoryRestore> restore_;
  std::vector<HistoryMarker> markers_;
  std::int64_t nextMarkerId_ = 1;
  std::string broken_;
  std::string trimProblem_;       // "full" or "pinned" when the budget cannot be kept
  std::int64_t oldChainEndMs_ = 0;  // the chain before production was put back ends here
  std::int64_t stoppedMs_ = 0;      // keeping stopped at
  std::int64_t lastNowMs_ = 0;      // the clock of the last call
  std::optional<boost::json::object> problem_;
  std::int64_t binlogSeq_ = 412;

  // Staged figures and failures.
  std::int64_t copyMs_ = 6000;
  std::int64_t restoreStepMs_ = 1500;
  std::string failCopy_;
  std::string failRestorePhase_, failRestoreError_;
  std::int64_t freeBytes_ = 0;
  double measuredDays_ = 9;
  bool sinceReplica_ = false;
};

}  // namespace qv::sim
