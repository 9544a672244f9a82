// The watcher's rules as a table: rounds of a small fleet in, events out.
// A round is written as words: "db1+" answers, "db1-" does not,
// "db1>db2=warn" a pair (master>replica=state), "!3" after it errant writes.
#include <gtest/gtest.h>

#include <sstream>

#include "alerts/watcher.h"

namespace qv::alerts {
namespace {

constexpr std::int64_t kRound = 30'000;

Round parseRound(const std::string& text) {
  Round r;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    auto gt = w.find('>');
    if (gt == std::string::npos) {
      r.servers.push_back({w.substr(0, w.size() - 1), w.back() == '+', w.back() == '+' ? "" : "timed out"});
      continue;
    }
    auto eq = w.find('=');
    fleet::Pair p;
    p.Master = w.substr(0, gt);
    p.Replica = w.substr(gt + 1, eq - gt - 1);
    p.ID = p.Master + ">" + p.Replica;
    p.ReportedBy = p.Master;
    std::string rest = w.substr(eq + 1);
    if (auto bang = rest.find('!'); bang != std::string::npos) {
      p.ErrantCount = std::stoull(rest.substr(bang + 1));
      rest = rest.substr(0, bang);
    }
    p.State = rest;
    p.Verdict = "verdict of " + p.ID;
    r.fleet.Pairs.push_back(p);
  }
  return r;
}

// "round kind subject" for every event, rounds counted from 0.
std::vector<std::string> run(const std::vector<std::string>& rounds) {
  Watcher w;
  std::vector<std::string> got;
  for (size_t i = 0; i < rounds.size(); ++i) {
    for (const auto& e : w.observe(parseRound(rounds[i]), static_cast<std::int64_t>(i) * kRound))
      got.push_back(std::to_string(i) + " " + e.kind + " " + e.subject());
  }
  return got;
}

struct Case {
  const char* name;
  std::vector<std::string> rounds;
  std::vector<std::string> want;
};

const std::string A = "db1+ db2+ ";

TEST(Watcher, TransitionsOverRounds) {
  const Case cases[] = {
      {"quiet fleet says nothing", {A + "db1>db2=ok", A + "db1>db2=ok", A + "db1>db2=ok"}, {}},
      {"server down alerts at once, back needs two rounds",
       {"db1+", "db1-", "db1-", "db1+", "db1+", "db1+"},
       {"1 server_down db1", "4 server_up db1"}},
      {"one good round between outages is not a recovery",
       {"db1+", "db1-", "db1+", "db1-", "db1+", "db1+"},
       {"1 server_down db1", "5 server_up db1"}},
      {"a server silent from the start alerts", {"db1-", "db1-"}, {"0 server_down db1"}},
      {"warn needs two rounds in a row",
       {A + "db1>db2=ok", A + "db1>db2=warn", A + "db1>db2=ok", A + "db1>db2=warn", A + "db1>db2=warn"},
       {"4 pair_worse db1 \u2192 db2"}},
      {"a single warn round is neither alerted nor recovered",
       {A + "db1>db2=warn", A + "db1>db2=ok", A + "db1>db2=ok"},
       {}},
      {"crit alerts at once; crit to warn is quiet; ok after two rounds recovers",
       {A + "db1>db2=ok", A + "db1>db2=crit", A + "db1>db2=warn", A + "db1>db2=warn", A + "db1>db2=ok",
        A + "db1>db2=ok"},
       {"1 pair_worse db1 \u2192 db2", "5 pair_recovered db1 \u2192 db2"}},
      {"warn then crit alerts twice, recovers once",
       {A + "db1>db2=warn", A + "db1>db2=warn", A + "db1>db2=crit", A + "db1>db2=ok", A + "db1>db2=ok"},
       {"1 pair_worse db1 \u2192 db2", "2 pair_worse db1 \u2192 db2", "4 pair_recovered db1 \u2192 db2"}},
      {"unknown breaks a run of warn rounds",
       {A + "db1>db2=warn", A + "db1>db2=unknown", A + "db1>db2=warn", A + "db1>db2=warn"},
       {"3 pair_worse db1 \u2192 db2"}},
      {"a pair gone from every report for two rounds vanished",
       {A + "db1>db2=ok", A, A, A},
       {"2 pair_vanished db1 \u2192 db2"}},
      {"a pair missing while its server is silent did not vanish",
       {A + "db1>db2=ok", "db1+ db2-", "db1+ db2-", "db1+ db2-"},
       {"1 server_down db2"}},
      {"roles swapped for two rounds",
       {A + "db1>db2=ok", A + "db2>db1=ok", A + "db2>db1=ok", A + "db2>db1=ok"},
       {"2 roles_changed db2 \u2192 db1"}},
      {"a switch seen in one round only is no change",
       {A + "db1>db2=ok", A + "db2>db1=ok", A + "db1>db2=ok", A + "db1>db2=ok"},
       {}},
      {"errant writes after two rounds, once",
       {A + "db1>db2=ok", A + "db1>db2=warn!3", A + "db1>db2=warn!4", A + "db1>db2=warn!5"},
       {"2 pair_worse db1 \u2192 db2", "2 errant_writes db1 \u2192 db2"}},
      {"a server taken off and added again starts afresh",
       {"db1-", "", "db1-"},
       {"0 server_down db1", "2 server_down db1"}},
      {"a pair back after it vanished starts from healthy",
       {A + "db1>db2=crit", A, A, A + "db1>db2=ok", A + "db1>db2=ok"},
       {"0 pair_worse db1 \u2192 db2", "2 pair_vanished db1 \u2192 db2"}},
      {"two reports of one pair in both directions count once",
       {A + "db1>db2=crit db2>db1=ok", A + "db1>db2=crit db2>db1=ok"},
       {"0 pair_worse db1 \u2192 db2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.rounds), c.want) << c.name;
}

TEST(Watcher, FlappingHoldsThenSummarises) {
  // crit for one round, ok for two: every change confirms, 90 s a cycle.
  std::vector<std::string> rounds;
  for (int i = 0; i < 8; ++i) {
    rounds.push_back(A + "db1>db2=crit");
    rounds.push_back(A + "db1>db2=ok");
    rounds.push_back(A + "db1>db2=ok");
  }
  for (int i = 0; i < 12; ++i) rounds.push_back(A + "db1>db2=ok");
  auto got = run(rounds);
  const std::string P = " db1 \u2192 db2";
  // Four alerts in the first window, the fifth change (round 6) starts a
  // hold of 5 minutes (10 rounds): the summary comes at round 16 and the
  // pair, still changing, is held for one more window, summarised at 26.
  std::vector<std::string> want = {"0 pair_worse" + P,     "2 pair_recovered" + P, "3 pair_worse" + P,
                                   "5 pair_recovered" + P, "16 flapping" + P,      "26 flapping" + P};
  EXPECT_EQ(got, want);
}

TEST(Watcher, FlappingSummaryTellsCountAndState) {
  Damping d;
  d.burst = 1;
  Watcher w(d);
  std::int64_t t = 0;
  auto step = [&](const std::string& r) {
    auto ev = w.observe(parseRound(r), t);
    t += kRound;
    return ev;
  };
  EXPECT_EQ(step("db1-").size(), 1u);  // down, sent
  step("db1+");
  EXPECT_TRUE(step("db1+").empty());   // up, held
  EXPECT_TRUE(step("db1-").empty());   // down, held
  std::vector<Event> ev;
  while (t < 8 * 60'000 && ev.empty()) ev = step("db1-");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, kFlapping);
  EXPECT_EQ(ev[0].state, "down");
  EXPECT_EQ(ev[0].text, "db1 changed 2 times in 5 minutes; it does not answer now");
  // Changes within the next window are held too and summarised once.
  step("db1+");
  ev.clear();
  while (t < 14 * 60'000 && ev.empty()) ev = step("db1+");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, kFlapping);
  EXPECT_EQ(ev[0].text, "db1 changed 1 time in 5 minutes; it answers now");
  // A quiet window ends the hold: the next outage is told as it happens.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(step("db1+").empty());
  ev = step("db1-");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, kServerDown);
}

// A server that stops answering for 40 s every 3 minutes, asked every 30 s
// at any phase: one "stopped answering" and one "answers again" per outage.
TEST(Watcher, PeriodicOutageGivesOnePairOfEventsPerOutage) {
  for (int phase = 0; phase < 30; phase += 3) {
    Watcher w;
    std::vector<std::string> kinds;
    int outagesSeen = 0;
    bool wasDown = false;
    for (std::int64_t t = phase * 1000; t < 60 * 60'000; t += kRound) {
      std::int64_t s = t / 1000 - 60;
      bool down = s >= 0 && s % 180 < 40;
      if (down && !wasDown) ++outagesSeen;
      wasDown = down;
      Round r;
      r.servers.push_back({"crm2", !down, down ? "timed out" : ""});
      for (auto& e : w.observe(r, t)) kinds.push_back(e.kind);
    }
    ASSERT_GT(outagesSeen, 15) << phase;
    ASSERT_EQ(kinds.size() % 2 == 0 ? kinds.size() / 2 : kinds.size() / 2 + 1,
              static_cast<size_t>(outagesSeen))
        << phase;
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], i % 2 ? kServerUp : kServerDown) << phase << " " << i;
  }
}

TEST(Watcher, EventsCarryTextLinksAndDetail) {
  Watcher w;
  Round r = parseRound("db1+ db2+ db1>db2=ok");
  w.observe(r, 0);
  r = parseRound("db1+ db2- db1>db2=crit");
  r.servers[1].error = "db2: connection refused";
  r.fleet.Pairs[0].LastError = "Got fatal error 1236";
  auto ev = w.observe(r, kRound);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, kServerDown);
  EXPECT_EQ(ev[0].text, "db2 stopped answering");
  EXPECT_EQ(ev[0].detail, "db2: connection refused");
  EXPECT_EQ(ev[0].link, "/s/db2/");
  EXPECT_EQ(ev[1].kind, kPairWorse);
  EXPECT_EQ(ev[1].state, "crit");
  EXPECT_EQ(ev[1].text, "Replication db1 \u2192 db2 is broken");
  EXPECT_EQ(ev[1].detail, "verdict of db1>db2: Got fatal error 1236");
  // The replica does not answer: the pair opens on its master.
  EXPECT_EQ(ev[1].link, "/s/db1/#/pair/db1/db2");
  EXPECT_EQ(ev[1].msg.Tpl, "Replication {master} \u2192 {replica} is broken");
}

TEST(Watcher, LinksEscapeNames) {
  fleet::Pair p;
  p.Master = "a b";
  p.Replica = "<x>";
  p.ReportedBy = "a b";
  EXPECT_EQ(pairLink(p, {{"<x>", true, ""}}), "/s/%3Cx%3E/#/pair/a%20b/%3Cx%3E");
  EXPECT_EQ(pairLink(p, {}), "/s/a%20b/#/pair/a%20b/%3Cx%3E");
}

TEST(Event, JsonRoundTripAndBadInput) {
  Event e = makeEvent(kServerDown, 1234, msg::make("{server} stopped answering", "server", "db<1>"));
  e.seq = 7;
  e.server = "db<1>";
  e.state = "down";
  e.link = "/s/db%3C1%3E/";
  auto back = eventFromJson(eventToJson(e));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(eventToJson(*back), eventToJson(e));
  EXPECT_EQ(back->text, "db<1> stopped answering");

  const std::pair<const char*, const char*> bad[] = {
      {"[]", "an event must be an object"},
      {R"({"at":1,"kind":"x","text":"t"})", "seq is missing"},
      {R"({"seq":"1","at":1,"kind":"x","text":"t"})", "seq must be an integer"},
      {R"({"seq":1,"at":1,"kind":2,"text":"t"})", "kind must be text"},
      {R"({"seq":1,"at":1,"kind":"x","text":"t","msg":{"tpl":3}})", "msg must be a message record"},
  };
  for (auto [text, want] : bad) {
    auto v = jsonParse(text);
    ASSERT_TRUE(v);
    auto got = eventFromJson(*v);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().text(), want);
  }
}

}  // namespace
}  // namespace qv::alerts
