// What an agent keeps for the history endpoints and for putting production
// back: the history model, how the next rollback goes, and the fetching of
// its masters' markers.
#pragma once

#include <cstdint>
#include <string>

#include "models/history_model.h"
#include "models/rollback_job.h"

namespace qv::sim {

struct HistoryState {
  HistoryState(std::string node, std::uint64_t seed) : model(std::move(node), seed) {}

  HistoryModel model;
  std::int64_t rollbackStepMs = 2000;
  std::string failRollbackPhase, failRollbackError;  // staged for the next job
  bool fetchMarkers = true;              // fetch the masters' markers
  std::int64_t lastFetchMs = 0;
  bool fetching = false;
};

}  // namespace qv::sim
