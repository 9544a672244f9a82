#include <algorithm>

#include "fleet/fleet.h"

namespace qv::fleet {

int stateRank(const std::string& state) {
  if (state == "unknown") return 1;
  if (state == "warn") return 2;
  if (state == "ok") return 3;
  return 0;  // "crit" and anything unknown to us
}

void merge(View& into, const View& from) {
  for (const auto& n : from.Nodes) {
    auto it = std::find_if(into.Nodes.begin(), into.Nodes.end(), [&](const Node& e) { return e.Name == n.Name; });
    if (it == into.Nodes.end()) {
      into.Nodes.push_back(n);
      continue;
    }
    bool nSelf = n.SeenBy == n.Name, eSelf = it->SeenBy == it->Name;
    if ((nSelf && !eSelf) || (!it->Online && n.Online)) *it = n;
  }
  for (const auto& p : from.Pairs) {
    auto it = std::find_if(into.Pairs.begin(), into.Pairs.end(), [&](const Pair& e) { return e.ID == p.ID; });
    if (it == into.Pairs.end()) {
      into.Pairs.push_back(p);
      continue;
    }
    if (it->State == "unknown" && p.State != "unknown") {
      *it = p;
    } else if (p.State == "unknown" && it->State != "unknown") {
      // keep
    } else if (p.ReportedBy == p.Master && it->ReportedBy != it->Master) {
      *it = p;
    }
  }
  for (const auto& e : from.Edges) {
    bool known = std::any_of(into.Edges.begin(), into.Edges.end(),
                             [&](const Edge& x) { return x.A == e.A && x.B == e.B; });
    if (!known) into.Edges.push_back(e);
  }
  into.Errors.insert(into.Errors.end(), from.Errors.begin(), from.Errors.end());
}

void sortView(View& v) {
  std::stable_sort(v.Pairs.begin(), v.Pairs.end(), [](const Pair& a, const Pair& b) {
    int ra = stateRank(a.State), rb = stateRank(b.State);
    if (ra != rb) return ra < rb;
    return a.ID < b.ID;
  });
  if (v.Nodes.size() < 2) return;
  std::stable_sort(v.Nodes.begin() + 1, v.Nodes.end(), [](const Node& a, const Node& b) { return a.Name < b.Name; });
}

void Merge(View& into, const View* from) {
  if (from) merge(into, *from);
  sortView(into);
}

}  // namespace qv::fleet
