// The event log: numbering, limits, seen marks, surviving a reopen, and a
// damaged file kept aside instead of lost.
#include <gtest/gtest.h>

#include <filesystem>

#include "alerts/event_log.h"
#include "base/files.h"

namespace qv::alerts {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  std::string path;
  TempDir() {
    char tpl[] = "/tmp/qv-evlog-XXXXXX";
    path = ::mkdtemp(tpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

Event ev(std::string server, std::int64_t at) {
  Event e = makeEvent(kServerDown, at, msg::make("{server} stopped answering", "server", server));
  e.server = std::move(server);
  return e;
}

std::vector<std::string> servers(const EventLog& l) {
  std::vector<std::string> out;
  for (const auto& e : l.snapshot().events) out.push_back(std::to_string(e.seq) + ":" + e.server);
  return out;
}

TEST(EventLog, NumbersKeepsLimitsAndSeen) {
  TempDir d;
  EventLogLimits lim;
  lim.maxEvents = 3;
  lim.maxAgeMs = 1000;
  auto l = EventLog::open(joinPath(d.path, "events.json"), Logger(), lim);
  auto got = l->append({ev("a", 100), ev("b", 200)}, 200);
  EXPECT_EQ(got[0].seq, 1);
  EXPECT_EQ(got[1].seq, 2);
  l->append({ev("c", 300), ev("d", 400)}, 400);
  EXPECT_EQ(servers(*l), (std::vector<std::string>{"2:b", "3:c", "4:d"}));
  // Older than the age limit at the time of the next append.
  l->append({ev("e", 1250)}, 1250);
  EXPECT_EQ(servers(*l), (std::vector<std::string>{"3:c", "4:d", "5:e"}));

  EXPECT_EQ(l->snapshot().unseen, 3);
  l->markSeen(4);
  EXPECT_EQ(l->snapshot().unseen, 1);
  l->markSeen(2);  // never backwards
  EXPECT_EQ(l->snapshot().seen, 4);
  l->markSeen(99);  // past the last: the last
  EXPECT_EQ(l->snapshot().seen, 5);
  EXPECT_EQ(l->snapshot().unseen, 0);
}

TEST(EventLog, SurvivesReopen) {
  TempDir d;
  std::string path = joinPath(d.path, "events.json");
  {
    auto l = EventLog::open(path, Logger());
    l->append({ev("db<1>\n\"x\"", 1), ev("b", 2)}, 2);
    l->markSeen(1);
    ASSERT_FALSE(l->save());
  }
  auto l = EventLog::open(path, Logger());
  auto s = l->snapshot();
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].server, "db<1>\n\"x\"");
  EXPECT_EQ(s.seen, 1);
  EXPECT_EQ(s.unseen, 1);
  // Numbers go on after the last one kept.
  EXPECT_EQ(l->append({ev("c", 3)}, 3)[0].seq, 3);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(EventLog, DamagedFileIsKeptAside) {
  const char* bad[] = {"{", "[]", R"({"events":{}})", R"({"events":[{"seq":2,"at":1,"kind":"x","text":"t"},{"seq":1,"at":1,"kind":"x","text":"t"}]})",
                       R"({"seen":-1,"events":[]})"};
  for (const char* text : bad) {
    TempDir d;
    std::string path = joinPath(d.path, "events.json");
    ASSERT_FALSE(writeFileAtomic(path, text));
    auto l = EventLog::open(path, Logger());
    EXPECT_TRUE(l->snapshot().events.empty()) << text;
    auto kept = readFile(path + ".bad");
    ASSERT_TRUE(kept) << text;
    EXPECT_EQ(*kept, text);
    EXPECT_FALSE(fileExists(path)) << text;
  }
}

}  // namespace
}  // namespace qv::alerts
