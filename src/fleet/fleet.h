// The fleet view: nodes, replication pairs and edges as agents report them,
// and merging several agents' views into one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace qv::fleet {

struct Node {
  std::string Name, Role, Version, MariaDB, Timezone;
  std::optional<std::int64_t> UTCOffsetS;
  bool Online = false;
  std::string SeenBy;
};

struct Pair {
  std::string ID, Master, Replica, ReportedBy, State, Verdict;
  std::optional<json::object> VerdictMsg;  // a message record: tpl, other, args
  std::optional<std::uint64_t> Behind;
  std::optional<std::int64_t> LagS;
  double RTTms = 0;
  bool IORunning = false, SQLRunning = false;
  std::string LastError;
  bool Reconnecting = false;
  std::uint64_t ErrantCount = 0;
  bool PeerOnline = false;
  std::int64_t BytesDay = 0, TrxDay = 0;
  std::optional<std::vector<std::int64_t>> Spark;  // absent: null
  std::int64_t PeakTS = 0, PeakBytes = 0;
  std::string TopDB;
  std::int64_t Open = 0;
  bool OnHold = false;
  std::int64_t Updated = 0;
};

struct Edge {
  std::string A, B, Kind;
};

struct View {
  std::string Self;
  std::vector<Node> Nodes;
  std::vector<Pair> Pairs;
  std::vector<Edge> Edges;
  std::vector<std::string> Errors;
  std::int64_t At = 0;
};

// Reads an agent's view; members not listed are dropped, a member of the
// wrong type is an error naming it.
Result<View> viewFromJson(const json::value& v);
json::object viewToJson(const View& v);

int stateRank(const std::string& state);
void merge(View& into, const View& from);
void sortView(View& v);
// Merges from (when present) into into, then sorts into.
void Merge(View& into, const View* from);

// A message record filtered to its members ("tpl", "other", "args"), args
// values kept as they came (texts, numbers or nested records).
std::optional<json::object> messageFromJson(const json::value& v);

}  // namespace qv::fleet
