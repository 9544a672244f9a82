// The stand-in agent's "/overview" and "/files" answers: the pair record's
// made-up figures, and what tests stage through the admin endpoint.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "base/json.h"
#include "base/rfc3339.h"
#include "models/files_report.h"
#include "models/pair_record.h"
#include "models/replication_view.h"
#include "models/sim_clock.h"
#include "models/view_staging.h"

namespace qv::sim {
namespace {

namespace json = boost::json;

// Calls the models directly at one fixed moment, so that hour windows and run counts can be worked
// out by hand. Pair traffic is checked on its own first, then a ReplicationView turns peer records
// into pairs, nodes and edges. Staged JSON goes through viewStagingFromJson, and its result must
// be handed to the view before build is called. The file reports take a plain struct of inputs, so
// a test moves time on by changing nowMs.
constexpr std::int64_t kNowMs = 1797427124632;  // 2026-12-16T13:18:44.632Z

// Bad text is reported with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller then goes on with an empty object.
json::object parseObject(std::string_view text) {
  auto v = jsonParse(text);
  EXPECT_TRUE(v && v->is_object()) << text;
  return v && v->is_object() ? v->get_object() : json::object();
}

PeerRecord peer(const std::string& name, const std::string& role) {
  PeerRecord p;
  p.name = name;
  p.role = role;
  return p;
}

// Keeps the order of the list, so comparing the result checks order as well as content. The list
// must be an array of objects: get_array and get_object do not check the kind, while a missing key
// throws from at.
std::vector<std::string> column(const json::value& list, std::string_view key) {
  std::vector<std::string> out;
  for (const auto& item : list.get_array()) out.emplace_back(item.get_object().at(key).get_string());
  return out;
}

TEST(PairRecord, TrafficIsADayOfHourlyBytesWithItsBusiestHour) {
  for (const char* id : {"db1>db2", "shop-master>shop-replica", "a>b"}) {
    SCOPED_TRACE(id);
    PairTraffic t = pairTraffic(id, kNowMs, 0);
    ASSERT_EQ(t.spark.size(), 24u);
    std::int64_t sum = 0, peak = 0;
    std::size_t peakAt = 0;
    for (std::size_t i = 0; i < t.spark.size(); ++i) {
      sum += t.spark[i];
      // The strict comparison keeps the earliest hour on a tie: 3, 7, 7 gives peakAt 1. The
      // reported peakTs has to follow the same rule.
      if (t.spark[i] > peak) peak = t.spark[i], peakAt = i;
    }
    EXPECT_EQ(t.bytesDay, sum);
    EXPECT_EQ(t.peakBytes, peak);
    // The window starts 23 hours before the start of the current hour.
    std::int64_t windowStart = (kNowMs / 1000 / 3600 - 23) * 3600;
    // kNowMs lies in hour 499285 since 1970, so the window starts at 499262 * 3600 = 1797343200.
    // Index 23 is then 1797426000, which is 13:00, the start of the current hour.
    EXPECT_EQ(t.peakTs, windowStart + static_cast<std::int64_t>(peakAt) * 3600);
    // The window starts on a full hour, 2476 s later than exactly 24 hours ago, so even index 0
    // passes this strict bound.
    EXPECT_GT(t.peakTs, kNowMs / 1000 - 24 * 3600);
    EXPECT_LE(t.peakTs, kNowMs / 1000);
    // Plausible: a busy hour writes megabytes, a transaction a few KiB.
    EXPECT_GT(peak, 1 << 20);
    // Together the two bounds put the average transaction above or at 1 KiB and below 4 KiB.
    EXPECT_GT(t.trxDay, sum / 4096);
    EXPECT_LE(t.trxDay, sum / 1024);
    EXPECT_FALSE(t.topDb.empty());
    // The same within the hour; a new hour moves the window on.
    EXPECT_EQ(pairTraffic(id, kNowMs + 60000, 0).spark[5], t.spark[5]);
    // One hour later the oldest bucket drops out, so what was index 5 is now index 4 with the same
    // value. The bytes therefore belong to the clock hour and not to the position in the list.
    EXPECT_EQ(pairTraffic(id, kNowMs + 3600000, 0).spark[4], t.spark[5]);
  }
  // Only the id differs between the two calls, so it must feed the figures.
  EXPECT_NE(pairTraffic("a>b", kNowMs, 0).spark, pairTraffic("a>c", kNowMs, 0).spark);
}

TEST(ReplicationView, DerivesOnePairPerReplicationPeerWithTheMasterFirstInItsId) {
  // One peer of each role the view treats differently: the console appears nowhere, db2 gives a
  // node, an edge and perhaps a pair, and db9 gives a node and an edge but no pair.
  std::vector<PeerRecord> peers{peer("console", "console"), peer("db2", "replication"), peer("db9", "observe")};
  struct Case {
    const char* role;
    std::vector<std::string> ids;
  };
  // As master db1 comes first in the id, as replica its peer does. A standalone node has no pairs,
  // yet the nodes and edges checked below stay the same.
  for (const Case& c : {Case{"master", {"db1>db2"}}, Case{"replica", {"db2>db1"}}, Case{"standalone", {}}}) {
    SCOPED_TRACE(c.role);
    ReplicationView view(NodeFacts{"db1", c.role, "1.4.0", "10.11.6"});
    json::object v = view.build(peers, kNowMs);
    EXPECT_EQ(column(v.at("pairs"), "id"), c.ids);
    EXPECT_EQ(column(v.at("nodes"), "name"), (std::vector<std::string>{"db1", "db2", "db9"}));
    EXPECT_EQ(column(v.at("edges"), "kind"), (std::vector<std::string>{"replication", "observe"}));
    for (const auto& p : v.at("pairs").get_array()) {
      const auto& o = p.get_object();
      for (const char* key : {"id", "master", "replica", "reported_by", "state", "verdict", "verdict_msg", "behind",
                              "lag_s", "rtt_ms", "bytes_day", "trx_day", "spark", "peak_ts", "top_db",
                              "open_problems"})
        EXPECT_TRUE(o.contains(key)) << key;
      EXPECT_EQ(o.at("spark").get_array().size(), 24u);
      EXPECT_EQ(o.at("reported_by").get_string(), "db1");
    }
  }
}

// Staged bodies: the error they get, or what the view then reports.
TEST(ViewStaging, RefusesBadShapesAndNamesTheMember) {
  struct Case {
    const char* body;
    const char* error;  // "" when accepted
  };
  // Indexes in the messages count from 0. Null passes for behind and lag_s where -1 does not. An
  // unknown member is refused at the top level ("pair") but let through inside a pair
  // ("anything").
  const Case cases[] = {
      {R"({})", ""},
      {R"({"errors":["a"],"offline":["db1"],"pairs":[],"nodes":[],"edges":[]})", ""},
      {R"({"errors":"a"})", "errors must be a list of strings"},
      {R"({"offline":[1]})", "offline must be a list of strings"},
      {R"({"pairs":{}})", "pairs must be a list of objects"},
      {R"({"pairs":[1]})", "pairs[0] must be an object"},
      {R"({"pairs":[{"replica":"b"}]})", "pairs[0].master is required (a string)"},
      {R"({"pairs":[{"master":"a","replica":"b"},{"master":"a"}]})", "pairs[1].replica is required (a string)"},
      {R"({"pairs":[{"master":"a","replica":"b","behind":-1}]})", "pairs[0].behind must be an unsigned integer"},
      {R"({"pairs":[{"master":"a","replica":"b","behind":null,"lag_s":null}]})", ""},
      {R"({"pairs":[{"master":"a","replica":"b","spark":[1,"2"]}]})", "pairs[0].spark must be a list of integers"},
      {R"({"pairs":[{"master":"a","replica":"b","verdict_msg":{"args":{}}}]})",
       "pairs[0].verdict_msg must be a message record with \"tpl\""},
      {R"({"pairs":[{"master":"a","replica":"b","rtt_ms":"fast"}]})", "pairs[0].rtt_ms must be a number"},
      {R"({"pairs":[{"master":"a","replica":"b","anything":[1]}]})", ""},
      {R"({"nodes":[{"role":"master"}]})", "nodes[0].name is required (a string)"},
      {R"({"nodes":[{"name":"x","online":"yes"}]})", "nodes[0].online must be true or false"},
      {R"({"edges":[{"a":"x"}]})", "edges[0].b is required (a string)"},
      {R"({"edges":[{"a":"x","b":"y","kind":3}]})", "edges[0].kind must be a string"},
      {R"({"pair":[]})", "unknown member \"pair\""},
  };
  for (const auto& c : cases) {
    auto s = viewStagingFromJson(parseObject(c.body));
    if (*c.error) {
      // ASSERT ends the test here because the next line reads the error, which exists only when
      // the body was refused.
      ASSERT_FALSE(s) << c.body;
      EXPECT_EQ(s.error().text(), c.error) << c.body;
    } else {
      // The text after << is evaluated only when the check fails, so error() is not called on an
      // accepted body.
      EXPECT_TRUE(s) << c.body << ": " << s.error().text();
    }
  }
}

TEST(ViewStaging, StagedPairsNodesAndEdgesShapeTheView) {
  // Used as replica, verdict, version and node name, to show that the view hands such text on
  // unchanged.
  const std::string markup = R"(<img src=x onerror=alert(1)>)";
  ReplicationView view(NodeFacts{"db1", "master", "1.4.0", "10.11.6"});
  std::vector<PeerRecord> peers{peer("db2", "replication")};
  json::object body;
  body["pairs"] = json::array{
      json::object{{"master", "m1"}, {"replica", markup}, {"state", "crit"}, {"verdict", markup}, {"behind", nullptr}},
      json::object{{"id", "custom"}, {"master", "m2"}, {"replica", "r2"}, {"reported_by", "m2"}},
  };
  body["nodes"] = json::array{
      json::object{{"name", "db2"}, {"version", markup}, {"mariadb", "10.6.18"}},
      json::object{{"name", markup}, {"role", "replica"}},
  };
  body["edges"] = json::array{json::object{{"a", "w1"}, {"b", "db1"}},
                              json::object{{"a", "w1"}, {"b", "db2"}, {"kind", "replication"}}};
  body["offline"] = json::array{"db2"};
  auto staged = viewStagingFromJson(body);
  ASSERT_TRUE(staged) << staged.error().text();
  // Overrides and staging are separate layers: open_problems comes from here, and no staged pair
  // sets it, so it must show through in the built pair.
  view.setPairOverrides(json::object{{"open_problems", 2}});
  view.setStaging(*staged);
  json::object v = view.build(peers, kNowMs);

  // The staged pairs replace the derived db1>db2; the rest are defaults,
  // then the pair overrides, then the staged members.
  const auto& pairs = v.at("pairs").get_array();
  // Without a staged id the view joins master and replica with ">", while a staged id is kept as
  // it is.
  EXPECT_EQ(column(v.at("pairs"), "id"), (std::vector<std::string>{"m1>" + markup, "custom"}));
  const auto& p0 = pairs[0].get_object();
  EXPECT_EQ(p0.at("verdict").get_string(), markup);
  EXPECT_EQ(p0.at("state").get_string(), "crit");
  // A staged null counts as a value and replaces the default; it is not read as a missing member.
  EXPECT_TRUE(p0.at("behind").is_null());
  EXPECT_EQ(p0.at("open_problems").to_number<int>(), 2);
  EXPECT_EQ(p0.at("reported_by").get_string(), "db1");
  EXPECT_EQ(p0.at("spark").get_array().size(), 24u);
  EXPECT_EQ(pairs[1].get_object().at("reported_by").get_string(), "m2");

  // db2 keeps its place with the staged members over it; the new node comes last.
  EXPECT_EQ(column(v.at("nodes"), "name"), (std::vector<std::string>{"db1", "db2", markup}));
  const auto& db2 = v.at("nodes").get_array()[1].get_object();
  EXPECT_EQ(db2.at("version").get_string(), markup);
  // The role was not staged for db2, so the derived one remains: db1 is the master, which makes
  // its replication peer a replica.
  EXPECT_EQ(db2.at("role").get_string(), "replica");
  // This comes from the separate "offline" list, not from the staged node.
  EXPECT_FALSE(db2.at("online").get_bool());
  EXPECT_EQ(v.at("nodes").get_array()[2].get_object().at("seen_by").get_string(), "db1");

  // Staged edges are added after the derived one instead of replacing it as pairs do. The w1 to
  // db1 edge names no kind and gets "observe".
  EXPECT_EQ(column(v.at("edges"), "kind"), (std::vector<std::string>{"replication", "observe", "replication"}));
  EXPECT_EQ(column(v.at("edges"), "a"), (std::vector<std::string>{"db1", "w1", "w1"}));

  // Clearing brings the derived view back.
  view.setStaging({});
  // Only the staging is cleared. The pair overrides are still set, but they do not affect the ids.
  EXPECT_EQ(column(view.build(peers, kNowMs).at("pairs"), "id"), std::vector<std::string>{"db1>db2"});
}

// The kind is tested first because get_string requires a string.
bool isRFC3339(const json::value& v) { return v.is_string() && parseRFC3339(v.get_string().c_str()); }

TEST(FilesReport, AReplicaCopiesEveryQuarterHourAndAMasterOffers) {
  FilesInputs replica{"replica", {"db1"}, {}, kNowMs, 0};
  json::object r = FilesModel().report(replica);
  EXPECT_EQ(r.at("role").get_string(), "replica");
  EXPECT_EQ(r.at("master").get_string(), "db1");
  EXPECT_FALSE(r.at("late").get_bool());
  ASSERT_EQ(r.at("sets").get_array().size(), 2u);
  for (const auto& s : r.at("sets").get_array()) {
    const auto& o = s.get_object();
    // ASSERT protects the lines below, which dereference the parsed time without another check.
    ASSERT_TRUE(isRFC3339(o.at("as_of")));
    auto asOf = parseRFC3339(o.at("as_of").get_string().c_str());
    EXPECT_LE(asOf->unixSec, kNowMs / 1000);
    // The bound is two periods because a run still under way leaves as_of at the start of the one
    // before it.
    EXPECT_GT(asOf->unixSec, kNowMs / 1000 - 2 * kFilesPeriodS);
    EXPECT_TRUE(o.at("last").get_object().at("stopped").get_string().empty());
    EXPECT_EQ(o.at("last").get_object().at("failed").to_number<int>(), 0);
    EXPECT_TRUE(isRFC3339(o.at("last").get_object().at("started")));
  }
  // 96 runs a day per directory, give or take the ones at the window's ends.
  auto runs = r.at("history").get_array().size();
  // Two directories at 96 runs each make 192, with a margin of two either way.
  EXPECT_GE(runs, 190u);
  EXPECT_LE(runs, 194u);

  // Some moment of a run shows it running, with progress.
  bool sawRunning = false;
  // Steps through one whole period a second at a time and stops at the first hit. Each step uses a
  // new FilesModel, so a scheduled run has to follow from the time alone.
  for (std::int64_t t = kNowMs; t < kNowMs + kFilesPeriodS * 1000 && !sawRunning; t += 1000) {
    replica.nowMs = t;
    json::object report = FilesModel().report(replica);
    for (const auto& s : report.at("sets").get_array())
      sawRunning = sawRunning || s.get_object().at("running").get_bool();
  }
  EXPECT_TRUE(sawRunning);

  json::object m = FilesModel().report(FilesInputs{"master", {}, {"db2", "db3"}, kNowMs, 0});
  EXPECT_EQ(m.at("role").get_string(), "master");
  EXPECT_EQ(m.at("replicas").get_array().size(), 2u);
  // A master copies nothing, so its directories have no moment they are current to and carry
  // kZeroTime.
  for (const auto& s : m.at("sets").get_array()) EXPECT_EQ(s.get_object().at("as_of").get_string(), kZeroTime);
}

}  // namespace
}  // namespace qv::sim
