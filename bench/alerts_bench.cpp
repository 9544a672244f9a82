// Figures, not a test: the fleet watcher's own work per round at 50 and 200
// servers, beside the work the overview route does with the same views
// (merging, sorting and writing the reply). A watcher round asks the servers
// through the very same function as one overview refresh, so its whole cost
// is one refresh plus the figure printed here as "watcher".
//
//   build/alerts_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include "alerts/event_log.h"
#include "alerts/watcher.h"
#include "base/json.h"
#include "fleet/fleet.h"

namespace {

using namespace qv;

// n servers in pairs (a master and its replica); each server reports both
// sides of its pair, as agents do.
std::vector<fleet::View> views(int n, int round) {
  std::vector<fleet::View> out;
  for (int i = 0; i < n; ++i) {
    int m = i - i % 2, r = m + 1;
    fleet::View v;
    v.Self = "db" + std::to_string(i);
    for (int k : {m, r}) {
      fleet::Node node;
      node.Name = "db" + std::to_string(k);
      node.Role = k == m ? "master" : "replica";
      node.Online = true;
      node.SeenBy = v.Self;
      v.Nodes.push_back(node);
    }
    fleet::Pair p;
    p.Master = "db" + std::to_string(m);
    p.Replica = "db" + std::to_string(r);
    p.ID = p.Master + ">" + p.Replica;
    p.ReportedBy = v.Self;
    // A few pairs change state every round, so the watcher has work to do.
    p.State = (m % 20 == 0 && round % 2) ? "crit" : "ok";
    p.Verdict = "Replica is in sync";
    p.Spark = std::vector<std::int64_t>(24, 1000);
    v.Pairs.push_back(p);
    v.Edges.push_back({p.Master, p.Replica, "replication"});
    out.push_back(std::move(v));
  }
  return out;
}

fleet::View merged(const std::vector<fleet::View>& vs) {
  fleet::View m;
  m.Self = "console";
  fleet::Merger merger(m);  // as the overview merges: one index for the whole round
  for (const auto& v : vs) merger.add(v);
  fleet::sortView(m);
  return m;
}

void BM_OverviewMergeAndReply(benchmark::State& st) {
  int n = static_cast<int>(st.range(0));
  auto vs = views(n, 0);
  for (auto _ : st) {
    auto m = merged(vs);
    benchmark::DoNotOptimize(jsonEncode(fleet::viewToJson(m)));
  }
  st.SetLabel("overview reply, " + std::to_string(n) + " servers");
}

void BM_WatcherRound(benchmark::State& st) {
  int n = static_cast<int>(st.range(0));
  std::vector<alerts::Round> rounds;
  for (int k = 0; k < 2; ++k) {
    alerts::Round r;
    for (int i = 0; i < n; ++i) r.servers.push_back({"db" + std::to_string(i), true, ""});
    r.fleet = merged(views(n, k));
    rounds.push_back(std::move(r));
  }
  alerts::Watcher w;
  std::int64_t t = 0;
  std::size_t events = 0;
  for (auto _ : st) {
    t += 30'000;
    events += w.observe(rounds[(t / 30'000) % 2], t).size();
  }
  st.counters["events/round"] = benchmark::Counter(static_cast<double>(events) / st.iterations());
  st.SetLabel("watcher, " + std::to_string(n) + " servers");
}

BENCHMARK(BM_OverviewMergeAndReply)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatcherRound)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
