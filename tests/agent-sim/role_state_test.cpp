// The stand-in's MariaDB checks, copy plan and switch staging, in process:
// fixes that wait for a restart, bodies refused whole, the plan's blocking
// problems at their thresholds, failures on demand used once.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "base/json.h"
#include "models/copy_plan.h"
#include "models/mariadb_state.h"
#include "models/switch_state.h"

namespace qv::sim {
namespace {

namespace json = boost::json;

// Checks three models that hold or compute state without a server. MariaDbState and SwitchState
// are staged from JSON and then questioned through their own methods, and the tests look for
// leftovers after a refused body by mixing valid members with a bad one. The copy plan is a plain
// function of two node descriptions, so its cases are tables of inputs and expected problems. This
// parser reports bad text and returns an empty object, so the calling test goes on.
json::object obj(std::string_view body) {
  auto v = jsonParse(body);
  EXPECT_TRUE(v && v->is_object()) << body;
  return v && v->is_object() ? v->get_object() : json::object();
}

// An unknown code adds a failure besides returning false. Otherwise a misspelled code would
// satisfy the tests that expect a check to fail.
bool passed(const MariaDbState& db, std::string_view code) {
  // Kept in a local because the loop refers to an array inside it; looping over a member of the
  // temporary would leave that reference dangling.
  const json::object pf = db.preflight();
  for (const auto& c : pf.at("checks").as_array())
    if (c.as_object().at("code").as_string() == code) return c.as_object().at("passed").as_bool();
  ADD_FAILURE() << "no check " << code;
  return false;
}

TEST(MariaDbState, FixesTakeEffectNowOrAfterRestart) {
  MariaDbState db("10.11.6");
  ASSERT_TRUE(db.stage(obj(R"({"failing": ["log_bin", "binlog_format", "log_slave_updates"]})")));
  EXPECT_FALSE(db.preflight().at("ready_for_replication").as_bool());
  // The result has two levels: whether the fix was accepted, and inside it whether a restart is
  // needed before it counts.
  auto r = db.fix({"binlog_format"});
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_TRUE(passed(db, "binlog_format"));
  r = db.fix({"log_bin", "log_slave_updates"});
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  // The fix is only pending: the check keeps failing until restart is called.
  EXPECT_FALSE(passed(db, "log_bin"));
  db.restart();
  EXPECT_TRUE(passed(db, "log_bin"));
  EXPECT_TRUE(passed(db, "log_slave_updates"));
  EXPECT_TRUE(db.preflight().at("ready_for_replication").as_bool());
}

TEST(MariaDbState, AdviceDoesNotBlockAndBadFixesChangeNothing) {
  MariaDbState db("10.11.6");
  ASSERT_TRUE(db.stage(obj(R"({"failing": ["innodb_flush_log_at_trx_commit", "gtid_strict_mode"]})")));
  // The first list holds an unknown code and the second a check that cannot be fixed, both after a
  // valid code. If codes were applied one by one, gtid_strict_mode would already pass when the
  // list is refused. An empty list is refused too.
  for (auto codes : {std::vector<std::string>{"gtid_strict_mode", "nosuch"},
                     std::vector<std::string>{"gtid_strict_mode", "innodb_flush_log_at_trx_commit"},
                     std::vector<std::string>{}}) {
    EXPECT_FALSE(db.fix(codes));
    EXPECT_FALSE(passed(db, "gtid_strict_mode"));
  }
  ASSERT_TRUE(db.fix({"gtid_strict_mode"}));
  // innodb_flush_log_at_trx_commit still fails at this point, which shows that it is advice and
  // does not block.
  EXPECT_TRUE(db.preflight().at("ready_for_replication").as_bool());
}

TEST(MariaDbState, BadStagingIsRefusedWhole) {
  MariaDbState db("10.11.6");
  // The bodies pair a usable member with a bad one, apart from the third, where "failing" itself
  // has the wrong kind. Applying members as they are read would show up in the two checks on
  // log_bin and the version.
  for (const char* body : {R"({"failing": ["log_bin"], "free_bytes": -1})", R"({"failing": ["nosuch"], "version": "1"})",
                           R"({"failing": "log_bin"})", R"({"databases": [1], "failing": ["log_bin"]})",
                           R"({"version": 10, "failing": ["log_bin"]})"}) {
    EXPECT_FALSE(db.stage(obj(body))) << body;
    EXPECT_TRUE(passed(db, "log_bin")) << body;
    EXPECT_EQ(db.version, "10.11.6") << body;
  }
}

TEST(CopyPlan, VersionsCompareByTheirNumberedParts) {
  // A part of 100 digits fits no built-in integer, so comparing must neither overflow nor throw.
  const std::string endless = "10." + std::string(100, '1') + ".6";
  struct Case {
    std::string a, b;
    // Holds the sign of the result. A missing part counts as 0, so 10.6 equals 10.6.0, and a
    // suffix after "-" is ignored. In the last case 9 against 10 decides before the long part
    // matters.
    int want;
  } cases[] = {
      {"10.11.6", "10.11.6", 0},          {"10.11.6", "10.6.16", 1},     {"10.6", "10.6.0", 0},
      {"10.11.6-MariaDB", "10.11.6", 0},  {endless, "10.11.6", 1},       {"10.11.6", endless, -1},
      {endless, endless + "-log", 0},     {"9." + endless, "10.1", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(CopyPlan, BlockingProblemsAtTheirThresholds) {
  struct Case {
    const char* master;
    const char* local;
    std::int64_t data, free;
    bool canSeed;
    std::size_t blocking, advice;
  };
  // Data of 1000 bytes needs 1100 free. The last row breaks two rules at once, with an older local
  // version and only 10 bytes free, and must report both instead of stopping at the first.
  const Case cases[] = {
      {"10.11.6", "10.11.6", 1000, 1100, true, 0, 0},           // exactly the 110 % needed
      {"10.11.6", "10.11.6", 1000, 1099, false, 1, 0},          // one byte short
      {"10.11.6-MariaDB", "10.6.18", 1000, 5000, false, 1, 0},  // older here
      {"10.6.18", "10.11.6-MariaDB-log", 1000, 5000, true, 0, 1},  // newer here: advice
      {"10.11.6", "10.11.10", 1000, 5000, true, 0, 1},          // numeric, not text, order
      {"11.4.2", "10.11.6", 1000, 10, false, 2, 0},
  };
  for (const auto& c : cases) {
    json::object m{{"name", "db1"}, {"version", c.master}, {"data_bytes", c.data}, {"databases", json::array()}};
    json::object l{{"name", "db2"}, {"version", c.local}, {"free_bytes", c.free}, {"datadir", "/var/lib/mysql"}};
    auto plan = buildCopyPlan(m, l);
    std::size_t blocking = 0, advice = 0;
    for (const auto& p : plan.at("problems").as_array()) {
      (p.as_object().at("blocking").as_bool() ? blocking : advice)++;
      EXPECT_TRUE(p.as_object().at("msg").as_object().contains("tpl"));
    }
    EXPECT_EQ(plan.at("can_seed").as_bool(), c.canSeed) << c.master << " " << c.local << " " << c.free;
    EXPECT_EQ(blocking, c.blocking) << c.master << " " << c.local << " " << c.free;
    EXPECT_EQ(advice, c.advice) << c.master << " " << c.local;
  }
}

TEST(CopyPlan, ProblemTextsAreTheirTemplatesFilledIn) {
  // 3 GiB of data plus 10 % gives the 3.3 GiB in the text. The shift needs a 64-bit operand
  // because 3 * 2^30 does not fit in 32 signed bits.
  json::object m{{"name", "db1"}, {"version", "10.11.6"}, {"data_bytes", 3LL << 30}};
  json::object l{{"name", "db2"}, {"version", "10.11.6"}, {"free_bytes", 1 << 20}, {"datadir", "/data"}};
  const json::object plan = buildCopyPlan(m, l);
  // The versions are equal, so the lack of space is the problem expected at the front.
  const auto& p = plan.at("problems").as_array().at(0).as_object();
  EXPECT_EQ(p.at("text").as_string(), "Not enough free space on db2: 1.0 MiB free, about 3.3 GiB needed");
  EXPECT_EQ(p.at("fix").as_string(), "Free space in /data or move the data directory to a larger disk");
  EXPECT_EQ(p.at("msg").as_object().at("args").as_object().at("need").as_string(), "3.3 GiB");
}

TEST(SwitchState, StagingAndFailuresOnDemand) {
  SwitchState s;
  ASSERT_TRUE(s.stage(obj(R"({"hold": {"peers": ["db1"]}, "fail": {"kind": "switchover", "at": 2, "error": "boom"}, "step_ms": 100})")));
  EXPECT_TRUE(s.writesBlocked());
  // A failure is handed out only when both kind and step match, and a call that does not match
  // leaves it in place for later.
  EXPECT_FALSE(s.takeFailure("switchover", 1));
  EXPECT_FALSE(s.takeFailure("failover", 2));
  EXPECT_EQ(s.takeFailure("switchover", 2).value_or(""), "boom");
  EXPECT_FALSE(s.takeFailure("switchover", 2));  // used once
  // Null removes the hold, while members left out keep their values: step_ms is still 100 in the
  // checks at the end.
  ASSERT_TRUE(s.stage(obj(R"({"hold": null, "job": {"kind": "rejoin", "phase": "running"}})")));
  EXPECT_FALSE(s.writesBlocked());
  EXPECT_TRUE(s.running());
  // Only the job remains to be shown: the cleared hold is left out, and so is the staged step
  // time.
  EXPECT_EQ(jsonEncode(s.toJson()), R"({"job":{"kind":"rejoin","phase":"running"}})");
  // A bad member refuses the whole body.
  for (const char* body : {R"({"fence": {"by": "db1"}, "hold": 3})", R"({"fence": {"by": "db1"}, "step_ms": -5})",
                           R"({"fence": {"by": "db1"}, "role": "boss"})", R"({"fence": {"by": "db1"}, "nosuch": 1})",
                           R"({"fence": {"by": "db1"}, "fail": {"at": 1}})"}) {
    EXPECT_FALSE(s.stage(obj(body))) << body;
    // The bodies start with a valid fence, so one that was applied before the bad member was found
    // would leave it set.
    EXPECT_FALSE(s.fence) << body;
    EXPECT_EQ(s.script.stepMs, 100) << body;
  }
}

}  // namespace
}  // namespace qv::sim
