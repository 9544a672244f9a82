/*
 * Checks how the views reported by several agents become one picture of the fleet, and how such a
 * view is read from and written to JSON. Merging folds one view at a time into an accumulated one,
 * choosing between competing reports of the same node or pair, and leaves the lists sorted.
 * Reading keeps known members only, and refuses wrong types, numbers that are not finite and lists
 * beyond their caps. The small builders at the top fill just the fields that the merge rules
 * depend on.
 */
#include "fleet/fleet.h"

#include <gtest/gtest.h>

namespace qv::fleet {

namespace {
Node node(std::string name, std::string seenBy, bool online) {
  Node n;
  n.Name = std::move(name);
  n.SeenBy = std::move(seenBy);
  n.Online = online;
  return n;
}
// A pair counts as reported by its master when reportedBy equals master; the merge cases rely on
// this.
Pair pair(std::string id, std::string master, std::string reportedBy, std::string state) {
  Pair p;
  p.ID = std::move(id);
  p.Master = std::move(master);
  p.ReportedBy = std::move(reportedBy);
  p.State = std::move(state);
  return p;
}
View viewOf(std::vector<Node> n, std::vector<Pair> p) {
  View v;
  v.Nodes = std::move(n);
  v.Pairs = std::move(p);
  return v;
}
}  // namespace

// A known state beats "unknown" whoever reports it, and between two known states the master's own
// report wins. Nodes follow a similar pattern: db1 seen online by itself beats db1 seen online by
// db2, but db1 reported offline by itself loses to db2 seeing it online.
TEST(Fleet, WhichReportWins) {
  struct Case {
    std::string what;
    View first, second;
    std::string wantState;   // of pair "p"
    std::string wantSeenBy;  // of node "db1"
  } cases[] = {
      {"master's warn beats replica's ok, master asked second",
       viewOf({node("db1", "db2", true)}, {pair("p", "db1", "db2", "ok")}),
       viewOf({node("db1", "db1", true)}, {pair("p", "db1", "db1", "warn")}), "warn", "db1"},
      {"master's warn beats replica's ok, master asked first",
       viewOf({node("db1", "db1", true)}, {pair("p", "db1", "db1", "warn")}),
       viewOf({node("db1", "db2", true)}, {pair("p", "db1", "db2", "ok")}), "warn", "db1"},
      {"known beats unknown, even from the replica",
       viewOf({node("db1", "db1", false)}, {pair("p", "db1", "db1", "unknown")}),
       viewOf({node("db1", "db2", true)}, {pair("p", "db1", "db2", "ok")}), "ok", "db2"},
      {"unknown never replaces a known state",
       viewOf({}, {pair("p", "db1", "db2", "crit")}), viewOf({}, {pair("p", "db1", "db1", "unknown")}), "crit", ""},
  };
  for (const auto& c : cases) {
    // Starting from an empty view, the first merge takes everything and the second has to choose.
    // The first two cases swap the order of the same reports, so the result cannot depend on which
    // agent was asked first.
    View merged;
    Merge(merged, &c.first);
    Merge(merged, &c.second);
    // Both reports carry the id "p" and must end up as one pair.
    ASSERT_EQ(merged.Pairs.size(), 1u) << c.what;
    EXPECT_EQ(merged.Pairs[0].State, c.wantState) << c.what;
    // The last case has no nodes, and its empty wantSeenBy skips this check.
    if (!c.wantSeenBy.empty()) {
      ASSERT_EQ(merged.Nodes.size(), 1u);
      EXPECT_EQ(merged.Nodes[0].SeenBy, c.wantSeenBy) << c.what;
    }
  }
}

TEST(Fleet, SortingAndEdges) {
  View v;
  View a = viewOf({node("zeta", "zeta", true), node("db2", "zeta", true), node("db1", "zeta", true)},
                  {pair("b", "x", "x", "ok"), pair("a", "x", "x", "ok"), pair("c", "x", "x", "crit"),
                   pair("d", "x", "x", "odd"), pair("e", "x", "x", "warn"), pair("f", "x", "x", "unknown")});
  // Three edges, but only two ordered pairs of ends: db1 to db2 appears twice with different kinds
  // and is kept once, while db2 to db1 counts separately.
  a.Edges = {{"db1", "db2", "replication"}, {"db1", "db2", "observe"}, {"db2", "db1", "observe"}};
  // A single merge into an empty view already sorts and removes duplicates.
  Merge(v, &a);
  std::vector<std::string> ids, names;
  for (const auto& p : v.Pairs) ids.push_back(p.ID);
  for (const auto& n : v.Nodes) names.push_back(n.Name);
  // The most urgent state comes first: crit (c), then the unrecognised "odd" (d) and "unknown"
  // (f), then warn (e), then ok. Equal states go by id, so a comes before b although b was added
  // first.
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "d", "f", "e", "a", "b"}));
  // Only the nodes after the first are sorted by name: zeta keeps its place, and db2, db1 become
  // db1, db2.
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "db1", "db2"})) << "the first node stays first";
  EXPECT_EQ(v.Edges.size(), 2u) << "ends in order decide, not the kind";
}

// The input has an unexpected member at each level, such as "secret", "extra", "junk" and "w", and
// none may reach the output.
TEST(Fleet, OnlyKnownMembersPassThrough) {
  auto in = jsonParse(R"({"self":"db1","at":5,"secret":"x","errors":["e1"],
    "nodes":[{"name":"db1","role":"master","online":true,"seen_by":"db1","utc_offset_s":3600,"extra":1}],
    "pairs":[{"id":"db1>db2","master":"db1","replica":"db2","reported_by":"db1","state":"ok","verdict":"fine",
              "verdict_msg":{"tpl":"{n} behind","args":{"n":3},"junk":true},"behind":null,"lag_s":2,"rtt_ms":1.5,
              "spark":[1,2],"peak_ts":0,"unknown_member":[1]}],
    "edges":[{"a":"db1","b":"db2","kind":"observe","w":1}]})");
  ASSERT_TRUE(in);
  auto v = viewFromJson(*in);
  ASSERT_TRUE(v) << v.error().text();
  std::string out = jsonEncode(viewToJson(*v));
  EXPECT_EQ(out,
            R"({"self":"db1","nodes":[{"name":"db1","role":"master","utc_offset_s":3600,"online":true,"seen_by":"db1"}],)"
            R"("pairs":[{"id":"db1\u003edb2","master":"db1","replica":"db2","reported_by":"db1","state":"ok","verdict":"fine",)"
            R"("verdict_msg":{"tpl":"{n} behind","args":{"n":3}},"behind":null,"lag_s":2,"rtt_ms":1.5,"io_running":false,)"
            R"("sql_running":false,"errant_count":0,"peer_online":false,"bytes_day":0,"trx_day":0,"spark":[1,2],)"
            R"("open_problems":0,"updated":0}],"edges":[{"a":"db1","b":"db2","kind":"observe"}],"errors":["e1"],"at":5})");
  auto bad = jsonParse(R"({"nodes":[{"name":5}]})");
  // A known member of the wrong type fails the whole view instead of being dropped.
  EXPECT_FALSE(viewFromJson(*bad));
}

// Round trip of a pair's round-trip time: whole numbers stay integers, others
// stay as they came, and a number that is not finite is refused by name.
TEST(Fleet, RoundTripTimeSurvivesAnyNumber) {
  // 1e30 is a whole number but far beyond a 64-bit integer, so it must be written as a
  // floating-point number and not converted. 1e999 is beyond the range of a double.
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"42", R"("rtt_ms":42,)"},
      {"1.5", R"("rtt_ms":1.5,)"},
      {"-3", R"("rtt_ms":-3,)"},
      {"1e30", R"("rtt_ms":1e+30,)"},
      {"-1e300", R"("rtt_ms":-1e+300,)"},
      {"1e999", nullptr},
      {"-1e999", nullptr},
  };
  for (const auto& c : cases) {
    auto in = jsonParse(std::string(R"({"self":"db1","pairs":[{"id":"db1>db2","master":"db1","rtt_ms":)") + c.in +
                        "}]}");
    // Even 1e999 must get through the JSON parser; refusing it is the job of viewFromJson, which
    // can name the member.
    ASSERT_TRUE(in) << c.in;
    auto v = viewFromJson(*in);
    if (!c.out) {
      ASSERT_FALSE(v) << c.in;
      EXPECT_NE(v.error().text().find("\"rtt_ms\" is not a finite number"), std::string::npos) << v.error().text();
      continue;
    }
    ASSERT_TRUE(v) << c.in << ": " << v.error().text();
    // The expected fragments end in a comma, so 42 cannot match the start of 42.5 or 420.
    EXPECT_NE(jsonEncode(viewToJson(*v)).find(c.out), std::string::npos) << c.in << " -> " << jsonEncode(viewToJson(*v));
  }
}

}  // namespace qv::fleet

namespace qv::fleet {

// An agent's view is read only within its caps; a longer list is an error
// naming it, not a merge that grows with whatever an agent sends.
TEST(Fleet, ViewsPastTheirCapsAreRefused) {
  // Repeats one item n times as a JSON array: 2 and "1" give [1,1], and 0 gives [].
  auto listOf = [](std::size_t n, const std::string& item) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out + "]";
  };
  // Each list is one entry over its cap, the smallest size that must fail: 2001 nodes, for
  // example. The spark list sits inside a pair, so its error begins with "pair:" and not
  // "overview:".
  struct Case {
    std::string json, err;
  } cases[] = {
      {R"({"nodes":)" + listOf(kMaxViewNodes + 1, R"({"name":"n"})") + "}",
       R"(overview: "nodes" holds more than 2000 entries)"},
      {R"({"pairs":)" + listOf(kMaxViewPairs + 1, R"({"id":"p"})") + "}",
       R"(overview: "pairs" holds more than 2000 entries)"},
      {R"({"edges":)" + listOf(kMaxViewEdges + 1, R"({"a":"x","b":"y"})") + "}",
       R"(overview: "edges" holds more than 4000 entries)"},
      {R"({"errors":)" + listOf(kMaxViewErrors + 1, R"("e")") + "}",
       R"(overview: "errors" holds more than 200 entries)"},
      {R"({"pairs":[{"id":"p","spark":)" + listOf(kMaxSparkPoints + 1, "1") + "}]}",
       R"(pair: "spark" holds more than 1440 points)"},
  };
  for (const auto& c : cases) {
    auto v = viewFromJson(*jsonParse(c.json));
    ASSERT_FALSE(v) << c.err;
    // The full text is compared, so both the list's name and the number in the message have to
    // match its cap.
    EXPECT_EQ(v.error().text(), c.err);
  }
  // Exactly 2000 pairs are still accepted, which guards against a limit that is off by one. They
  // all share one id, and reading does not object to that.
  auto atCap = viewFromJson(*jsonParse(R"({"pairs":)" + listOf(kMaxViewPairs, R"({"id":"p"})") + "}"));
  ASSERT_TRUE(atCap) << atCap.error().text();
}

}  // namespace qv::fleet
