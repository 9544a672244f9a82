// The fleet view: nodes, replication pairs and edges as agents report them,
// and merging several agents' views into one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

// What one agent's view may hold: far more than any fleet has, and few
// enough that a lying agent cannot make the console's merge or its pages slow.
inline constexpr std::size_t kMaxViewNodes = 2000;
inline constexpr std::size_t kMaxViewPairs = 2000;
inline constexpr std::size_t kMaxViewEdges = 4000;
inline constexpr std::size_t kMaxViewErrors = 200;
inline constexpr std::size_t kMaxSparkPoints = 1440;

// Reads an agent's view; members not listed are dropped, a member of the
// wrong type is an error naming it, and so is a list longer than its cap.
Result<View> viewFromJson(const json::value& v);
json::object viewToJson(const View& v);

int stateRank(const std::string& state);

// Merges many views into one in time linear in their sizes: nodes by name,
// pairs by id and edges by their ends are found through indexes, not by
// searching what was merged so far.
class Merger {
 public:
  explicit Merger(View& into);
  void add(const View& from);

 private:
  View& into_;
  std::unordered_map<std::string, std::size_t> nodes_, pairs_;
  std::unordered_set<std::string> edges_;
};

void merge(View& into, const View& from);
void sortView(View& v);
// Merges from (when present) into into, then sorts into.
void Merge(View& into, const View* from);

// A message record filtered to its members ("tpl", "other", "args"), args
// values kept as they came (texts, numbers or nested records).
std::optional<json::object> messageFromJson(const json::value& v);

}  // namespace qv::fleet
