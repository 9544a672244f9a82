/*
 * Combines views from several agents and puts the result in display order. Merger indexes what the
 * target already holds, and add then either appends an entry or decides whether the newer report
 * replaces the known one. The indexes store positions in the target's vectors, so sortView may run
 * only after the last add.
 */
#include <algorithm>

#include "fleet/fleet.h"

namespace qv::fleet {

int stateRank(const std::string& state) {
  if (state == "unknown") return 1;
  if (state == "warn") return 2;
  if (state == "ok") return 3;
  return 0;  // "crit" and anything unknown to us
}

namespace {
// Edge ends joined by a byte no name holds.
std::string edgeKey(const Edge& e) { return e.A + '\0' + e.B; }
}  // namespace

Merger::Merger(View& into) : into_(into) {
  // emplace keeps the first position when a name occurs twice.
  for (std::size_t i = 0; i < into_.Nodes.size(); ++i) nodes_.emplace(into_.Nodes[i].Name, i);
  for (std::size_t i = 0; i < into_.Pairs.size(); ++i) pairs_.emplace(into_.Pairs[i].ID, i);
  for (const auto& e : into_.Edges) edges_.insert(edgeKey(e));
}

void Merger::add(const View& from) {
  for (const auto& n : from.Nodes) {
    auto [it, fresh] = nodes_.emplace(n.Name, into_.Nodes.size());
    if (fresh) {
      into_.Nodes.push_back(n);
      continue;
    }
    Node& known = into_.Nodes[it->second];
    bool nSelf = n.SeenBy == n.Name, eSelf = known.SeenBy == known.Name;
    // A node's own report replaces one from another agent, and an online report replaces an
    // offline one, even the node's own.
    if ((nSelf && !eSelf) || (!known.Online && n.Online)) known = n;
  }
  for (const auto& p : from.Pairs) {
    auto [it, fresh] = pairs_.emplace(p.ID, into_.Pairs.size());
    if (fresh) {
      into_.Pairs.push_back(p);
      continue;
    }
    Pair& known = into_.Pairs[it->second];
    // A known state beats "unknown"; otherwise the master's own report wins, and failing that the
    // first one stays.
    if (known.State == "unknown" && p.State != "unknown") {
      known = p;
    } else if (p.State == "unknown" && known.State != "unknown") {
      // keep
    } else if (p.ReportedBy == p.Master && known.ReportedBy != known.Master) {
      known = p;
    }
  }
  // Direction counts but Kind does not: A to B and B to A are two edges, and the first Kind stays.
  for (const auto& e : from.Edges)
    if (edges_.insert(edgeKey(e)).second) into_.Edges.push_back(e);
  into_.Errors.insert(into_.Errors.end(), from.Errors.begin(), from.Errors.end());
}

// Indexes into afresh on each call; for many views, keep one Merger.
void merge(View& into, const View& from) { Merger(into).add(from); }

void sortView(View& v) {
  std::stable_sort(v.Pairs.begin(), v.Pairs.end(), [](const Pair& a, const Pair& b) {
    int ra = stateRank(a.State), rb = stateRank(b.State);
    if (ra != rb) return ra < rb;
    return a.ID < b.ID;
  });
  if (v.Nodes.size() < 2) return;
  // The first node keeps its place: c, b, a becomes c, a, b.
  std::stable_sort(v.Nodes.begin() + 1, v.Nodes.end(), [](const Node& a, const Node& b) { return a.Name < b.Name; });
}

void Merge(View& into, const View* from) {
  if (from) merge(into, *from);
  sortView(into);
}

}  // namespace qv::fleet
