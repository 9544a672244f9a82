// The stand-in's time-driven models: what a pair reports at a given moment,
// and when the agent stops answering.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "base/json.h"
#include "models/sim_model.h"

namespace qv::sim {
namespace {

namespace json = boost::json;

// Asks the models for their state at chosen moments, counted from the time the settings were made.
// modelFromJson turns a JSON body into settings anchored at kSince, and pairMembersAt, behindAt
// and outageAt then compute their answers from those settings and a time. No clock is read, so a
// test can sample ten minutes in a loop or jump straight to the edge of an outage.
constexpr std::int64_t kSince = 1797427000000;

// The body must be valid JSON, since the parsed value is used even after a failed check. Refused
// settings are reported and replaced by the defaults, so the caller goes on.
ModelSettings model(std::string_view body) {
  auto v = jsonParse(body);
  EXPECT_TRUE(v && v->is_object()) << body;
  auto m = modelFromJson(v->get_object(), kSince);
  EXPECT_TRUE(m) << body << ": " << m.error().text();
  return m ? *m : ModelSettings{};
}

TEST(SimModel, RefusesBadSettings) {
  // An outage of 30 s every 30 s is refused because it would leave no time in which the agent
  // answers. Members inside outage are named with their full path.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"pairs":"wobbly"})", "pairs must be \"steady\", \"waves\" or \"broken\""},
      {R"({"seed":-1})", "seed must be a non-negative integer"},
      {R"({"seed":"7"})", "seed must be a non-negative integer"},
      {R"({"outage":[]})", "outage must be an object"},
      {R"({"outage":{"for_s":-3}})", "outage.for_s must be a whole number of seconds (0 to 604800)"},
      {R"({"outage":{"for_s":30,"every_s":30}})", "outage.every_s must be longer than outage.for_s"},
      {R"({"outage":{"after":3}})", "unknown member \"outage.after\""},
      {R"({"speed":2})", "unknown member \"speed\""},
  };
  for (const auto& [body, error] : cases) {
    auto m = modelFromJson(jsonParse(body)->get_object(), kSince);
    ASSERT_FALSE(m) << body;
    EXPECT_EQ(m.error().text(), error) << body;
  }
}

TEST(SimModel, WavesFallBehindAndCatchUpEveryFewMinutes) {
  ModelSettings m = model(R"({"pairs":"waves","seed":7})");
  const std::string id = "blog1>blog2";
  std::int64_t most = 0, inSync = 0, warn = 0, samples = 0;
  // Ten minutes, a sample a second: at least one whole wave.
  for (std::int64_t t = kSince; t < kSince + 600000; t += 1000, ++samples) {
    json::object p = pairMembersAt(m, id, "blog2", t);
    std::int64_t behind = p.at("behind").to_number<std::int64_t>();
    // The pair members and behindAt must agree at the same moment, as both describe one wave.
    EXPECT_EQ(behind, behindAt(m, id, t));
    most = std::max(most, behind);
    // Adds 1 for a sample that is exactly in sync.
    inSync += behind == 0;
    if (p.at("state") == "warn") {
      ++warn;
      // A warning requires at least 200 transactions behind. The other branch checks only the
      // state, so the loop does not pin down the opposite direction.
      EXPECT_GE(behind, 200);
      EXPECT_EQ(p.at("verdict_msg").at("other"), "Replica is {n} transactions behind");
      EXPECT_EQ(p.at("verdict_msg").at("args").at("n"), behind);
      EXPECT_EQ(p.at("verdict"), json::value("Replica is " + std::to_string(behind) + " transactions behind"));
    } else {
      EXPECT_EQ(p.at("state"), "ok");
    }
  }
  EXPECT_GE(most, 1400);
  EXPECT_LE(most, 4000);
  // With 600 samples this asks for more than 100 in sync; a quarter would be 150, which leaves
  // room for where the ten minutes cut the waves.
  EXPECT_GT(inSync, samples / 6);  // a quarter of each period in sync
  // More than 200 of the 600 samples must be warnings.
  EXPECT_GT(warn, samples / 3);
  // The same seed, the same figures; another seed, another wave.
  EXPECT_EQ(behindAt(m, id, kSince + 123000), behindAt(model(R"({"pairs":"waves","seed":7})"), id, kSince + 123000));
  // One differing moment is enough, because two waves can agree at times, for instance when both
  // are in sync. The loop tries 30 moments, 10 s apart.
  bool differs = false;
  for (std::int64_t t = kSince; t < kSince + 300000 && !differs; t += 10000)
    differs = behindAt(m, id, t) != behindAt(model(R"({"pairs":"waves","seed":8})"), id, t);
  EXPECT_TRUE(differs);
}

TEST(SimModel, ABrokenReplicaStopsApplyingAndFallsFurtherBehind) {
  ModelSettings m = model(R"({"pairs":"broken"})");
  json::object early = pairMembersAt(m, "blog1>blog3", "blog3", kSince + 10000);
  json::object late = pairMembersAt(m, "blog1>blog3", "blog3", kSince + 70000);
  EXPECT_EQ(early.at("state"), "crit");
  // Only the applying side has stopped. The replica still receives changes, as io_running shows.
  EXPECT_EQ(early.at("sql_running"), false);
  EXPECT_EQ(early.at("io_running"), true);
  EXPECT_NE(early.at("last_error").as_string().find("Error_code: 1062"), std::string::npos);
  EXPECT_EQ(early.at("verdict"), "Replication stopped on blog3: error 1062");
  EXPECT_EQ(early.at("verdict_msg").at("tpl"), "Replication stopped on {replica}: error {code}");
  EXPECT_EQ(early.at("open_problems"), 1);
  // The two moments are 60 s apart, so 180 means falling behind by 3 transactions a second.
  EXPECT_EQ(late.at("behind").to_number<std::int64_t>() - early.at("behind").to_number<std::int64_t>(), 180);
  // Steady pairs stay in sync.
  json::object steady = pairMembersAt(ModelSettings{}, "a>b", "b", kSince);
  // Default settings are used here, so steady is what a pair does when nothing was chosen.
  EXPECT_EQ(steady.at("state"), "ok");
  EXPECT_EQ(steady.at("behind"), 0);
}

TEST(SimModel, OutagesComeAfterAWhileAndRepeat) {
  struct Case {
    const char* body;
    std::int64_t atS;
    bool down;
  };
  // The start of an outage is included and its end is not: 30 s for 20 s is down at 30 and 49 but
  // up at 50. With every_s 100 the next one starts at 130, and without it there is no second one.
  // A length of 0 gives no outage even at its starting moment.
  const Case cases[] = {
      {R"({})", 100, false},
      {R"({"outage":{"after_s":30,"for_s":20}})", 29, false},
      {R"({"outage":{"after_s":30,"for_s":20}})", 30, true},
      {R"({"outage":{"after_s":30,"for_s":20}})", 49, true},
      {R"({"outage":{"after_s":30,"for_s":20}})", 50, false},
      {R"({"outage":{"after_s":30,"for_s":20}})", 5000, false},
      {R"({"outage":{"after_s":30,"for_s":20,"every_s":100}})", 129, false},
      {R"({"outage":{"after_s":30,"for_s":20,"every_s":100}})", 130, true},
      {R"({"outage":{"after_s":30,"for_s":20,"every_s":100}})", 151, false},
      {R"({"outage":{"for_s":0,"every_s":100}})", 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outageAt(model(c.body), kSince + c.atS * 1000), c.down) << c.body << " at " << c.atS << " s";
}

}  // namespace
}  // namespace qv::sim
