// The stand-in agent's reports for the dashboard: site-files runs asked for
// now (progress, safety stops, failed entries, settings), the statistics
// against their own minute series, the verification job through its
// phases, and the message log.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "models/activity_stats.h"
#include "models/event_log.h"
#include "models/files_report.h"
#include "models/page_text.h"
#include "models/verify_job.h"

namespace qv::sim {
namespace {

namespace json = boost::json;

// Drives the report models through time by passing the moment into each call, so phases are
// reached without waiting. FilesModel and VerifyJob keep state between calls: a test stages an
// outcome, starts a run and then asks for reports at later offsets from kNowMs. The statistics are
// instead recomputed here from the minute figures and compared with the report. Most bodies
// refused here are checked only for the refusal, but refused file settings are also shown to leave
// the model as it was.
constexpr std::int64_t kNowMs = 1797427124632;  // 2026-12-16T13:18:44.632Z

// Malformed text and a value that is not an object both throw, which fails the test at once
// instead of letting it go on with an empty object.
json::object parse(std::string_view text) { return json::parse(text).as_object(); }

// Returns a reference into the report, so the report must be a named object that outlives its use.
// An unknown path throws because there is no object to refer to.
const json::object& setOf(const json::object& report, std::string_view path) {
  for (const auto& s : report.at("sets").as_array())
    if (s.as_object().at("path").as_string() == path) return s.as_object();
  throw std::runtime_error("no set " + std::string(path));
}

// Only the time varies between calls, so the model sees the same replica moving forward.
FilesInputs replicaAt(std::int64_t nowMs) { return FilesInputs{"replica", {"db1"}, {}, nowMs, 0}; }

TEST(FilesModel, ARunAskedForGoesThroughItsPhasesOneDirectoryAfterTheOther) {
  FilesModel m;
  // The empty path asks for all configured directories, and false means the run is not forced.
  ASSERT_TRUE(m.sync(replicaAt(kNowMs), "", false));
  struct Case {
    std::int64_t afterMs;
    const char* shopPhase;  // nullptr: not running
    bool uploadsQueued;
  };
  // A run takes 8 s. The shop directory is past it at 8.5 s, and only then does uploads leave the
  // queue. An empty phase still means running, which is why nullptr marks the idle case.
  const Case cases[] = {{500, "", true}, {1500, "compare", true}, {5000, "copy", true}, {8500, nullptr, false}};
  for (const auto& c : cases) {
    json::object r = m.report(replicaAt(kNowMs + c.afterMs));
    const auto& shop = setOf(r, "/var/www/shop");
    const auto& uploads = setOf(r, "/srv/uploads");
    SCOPED_TRACE(c.afterMs);
    EXPECT_EQ(shop.at("running").as_bool(), c.shopPhase != nullptr);
    // The phase is compared only while the directory runs; the idle case expects no progress.
    if (c.shopPhase) {
      EXPECT_EQ(shop.at("progress").as_object().at("phase").as_string(), c.shopPhase);
    }
    EXPECT_EQ(uploads.at("queued").as_bool(), c.uploadsQueued);
  }
  // Halfway through copying, part of the bytes are done.
  json::object mid = m.report(replicaAt(kNowMs + 5000));
  const auto& p = setOf(mid, "/var/www/shop").at("progress").as_object();
  EXPECT_GT(p.at("bytes_done").as_int64(), 0);
  EXPECT_LT(p.at("bytes_done").as_int64(), p.at("bytes_total").as_int64());
  // Once through, the directory is as of the run's start and the run is in the history.
  json::object done = m.report(replicaAt(kNowMs + 16500));
  // Two runs of 8 s end at 16 s, so at 16.5 s both directories are through.
  const auto& shop = setOf(done, "/var/www/shop");
  EXPECT_EQ(shop.at("last").as_object().at("started").as_string(), shop.at("as_of").as_string());
  EXPECT_GT(shop.at("last").as_object().at("copied").as_int64(), 0);
  EXPECT_FALSE(setOf(done, "/srv/uploads").at("running").as_bool());
}

TEST(FilesModel, ASafetyStopHoldsUntilAForcedRunAndFailedEntriesAreReported) {
  FilesModel m;
  // Staged before the run is asked for, since the outcome is meant for the next run of this
  // directory.
  ASSERT_TRUE(m.stage(parse(R"({"path":"/var/www/shop","stop":"too_many","have":3000,"gone":1200,"needs_force":true})"), kNowMs));
  ASSERT_TRUE(m.sync(replicaAt(kNowMs + 1000), "/var/www/shop", false));
  // Three seconds after its start the stopped run is already reported as the last one, although
  // its 8 s slot lasts until +9 s.
  json::object r = m.report(replicaAt(kNowMs + 4000));
  const auto& last = setOf(r, "/var/www/shop").at("last").as_object();
  EXPECT_EQ(last.at("code").as_string(), "too_many");
  EXPECT_EQ(last.at("gone").as_int64(), 1200);
  EXPECT_TRUE(last.at("needs_force").as_bool());
  // A stopped run copied nothing, so as_of must not move to its start.
  EXPECT_NE(setOf(r, "/var/www/shop").at("as_of").as_string(), last.at("started").as_string());
  // The newest run is at the back of the history.
  EXPECT_TRUE(r.at("history").as_array().back().as_object().at("not_ok").as_bool());

  // A run asked for waits for the ones before it (8 s each); the forced one
  // starts at +9 s and goes through, the stopped run stays stopped.
  ASSERT_TRUE(m.sync(replicaAt(kNowMs + 5000), "/var/www/shop", true));
  // The forced run lasts from +9 s to +17 s, so it is over by +18 s.
  json::object after = m.report(replicaAt(kNowMs + 18000));
  const auto& forced = setOf(after, "/var/www/shop").at("last").as_object();
  EXPECT_EQ(forced.at("stopped").as_string(), "");
  EXPECT_GT(forced.at("copied").as_int64(), 0);
  EXPECT_EQ(setOf(after, "/var/www/shop").at("as_of").as_string(), forced.at("started").as_string());
  // Exactly one entry may be marked not ok: the forced run must neither clear the earlier stop nor
  // inherit it, and the scheduled runs in the history count as fine.
  std::size_t stopped = 0;
  for (const auto& h : after.at("history").as_array()) stopped += h.as_object().at("not_ok").as_bool() ? 1 : 0;
  EXPECT_EQ(stopped, 1u);

  ASSERT_TRUE(m.stage(parse(R"({"path":"/srv/uploads","failed":3})"), kNowMs + 18000));
  ASSERT_TRUE(m.sync(replicaAt(kNowMs + 18000), "/srv/uploads", false));
  // Nine seconds after the request, one more than the run needs.
  json::object later = m.report(replicaAt(kNowMs + 27000));
  const auto& failed = setOf(later, "/srv/uploads").at("last").as_object();
  EXPECT_EQ(failed.at("failed").as_int64(), 3);
  // The report lists one error for each of the three failed entries.
  EXPECT_EQ(failed.at("errors").as_array().size(), 3u);
}

TEST(FilesModel, SettingsAreCheckedWholeAndOnlyAReplicaCopies) {
  // Covers numbers out of range, a relative path, a path with "..", a duplicate, wrong kinds and a
  // missing path.
  const char* refused[] = {
      R"({"minutes":0})", R"({"minutes":2000})", R"({"bin_days":-1})", R"({"sets":[{"path":"var/www"}]})",
      R"({"sets":[{"path":"/var/../etc"}]})", R"({"sets":[{"path":"/a"},{"path":"/a"}]})", R"({"sets":{}})",
      R"({"sets":[{"path":"/a","exclude":[1]}]})", R"({"sets":[{"exclude":[]}]})",
  };
  FilesModel m;
  for (const char* body : refused) {
    EXPECT_FALSE(m.setSettings(parse(body))) << body;
    // The same model is used for the whole list, so the two default directories still being there
    // shows that no refused body was applied in part.
    EXPECT_EQ(m.report(replicaAt(kNowMs)).at("sets").as_array().size(), 2u) << body;
  }
  // Null is accepted for sets and empties the list, whereas the object {} above is refused.
  ASSERT_TRUE(m.setSettings(parse(R"({"minutes":5,"bin_days":3,"sets":null})")));
  json::object r = m.report(replicaAt(kNowMs));
  EXPECT_EQ(r.at("settings").as_object().at("minutes").as_int64(), 5);
  EXPECT_TRUE(r.at("sets").as_array().empty());
  // With no directories left there is nothing to run, so the request is turned down.
  EXPECT_FALSE(m.sync(replicaAt(kNowMs), "", false));
  FilesModel master;
  EXPECT_FALSE(master.sync(FilesInputs{"master", {}, {"db2"}, kNowMs, 0}, "", false));
  EXPECT_EQ(master.discover(FilesInputs{"master", {}, {}, kNowMs, 0}).at("found").as_array().size(), 4u);
  EXPECT_TRUE(master.discover(replicaAt(kNowMs)).at("found").as_array().empty());
}

TEST(Stats, TotalsAndBucketsFollowTheMinuteSeries) {
  struct Case {
    const char* range;
    std::int64_t seconds, bucket;
    bool hourly;
  };
  const Case cases[] = {{"1h", 3600, 60, false}, {"24h", 86400, 600, true}, {"7d", 7 * 86400, 3600, true}, {"30d", 30 * 86400, 21600, true}};
  // The last member must equal the 11 passed to minuteFigures below, or the two sides would sum
  // different series.
  const StatsInputs in{"replica", "db1", kNowMs, 11};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto r = statsReport(in, c.range);
    ASSERT_TRUE(r);
    std::int64_t nowMin = kNowMs / 60000, minutes = 0, bytes = 0, rows = 0;
    // The current minute is left out because it is not over. For "1h" at 13:18:44 the loop covers
    // the 60 minutes from 12:18 to 13:17.
    for (std::int64_t m = nowMin - c.seconds / 60; m < nowMin; ++m) {
      MinuteFigures f = minuteFigures(m, 11);
      // Minutes that are not counted add nothing to any of the three sums, so the reported minutes
      // can be fewer than the range holds.
      if (!f.counted) continue;
      ++minutes;
      bytes += f.binlogBytes;
      rows += f.rows;
    }
    const auto& t = r->at("totals").as_object();
    EXPECT_EQ(t.at("minutes").as_int64(), minutes);
    EXPECT_EQ(t.at("binlog_bytes").as_int64(), bytes);
    EXPECT_EQ(t.at("rows_changed").as_int64(), rows);
    EXPECT_EQ(r->at("bucket_s").as_int64(), c.bucket);
    std::int64_t sum = 0;
    for (const auto& b : r->at("series").as_array()) {
      // Buckets start on multiples of their length, not at the start of the range. For "24h" the
      // range begins at 13:18, inside the bucket of 13:10.
      EXPECT_EQ(b.as_object().at("ts").as_int64() % c.bucket, 0);
      sum += b.as_object().at("binlog_bytes").as_int64();
    }
    // Holds only if the partly covered buckets at the ends take in no minutes from outside the
    // range.
    EXPECT_EQ(sum, bytes);
    EXPECT_EQ(r->at("hourly").as_array().empty(), !c.hourly);
  }
  EXPECT_FALSE(statsReport(in, "2d"));
  auto master = statsReport(StatsInputs{"master", "", kNowMs, 11}, "1h");
  // A master is behind nobody, which is reported as -1 so that it differs from a replica at 0.
  EXPECT_EQ(master->at("totals").as_object().at("max_behind").as_int64(), -1);
  EXPECT_FALSE(master->contains("tables_from"));
  EXPECT_FALSE(statsStagingFromJson(parse(R"({"now_s":99999999999})")));
  // A clock whose 30 days of history would reach before 1970.
  EXPECT_FALSE(statsStagingFromJson(parse(R"({"now_s":40})")));
  EXPECT_FALSE(statsStagingFromJson(parse(R"({"now_s":2591999})")));
  // The smallest clock accepted: 30 * 86400 = 2592000, so the history starts exactly at 0.
  EXPECT_TRUE(statsStagingFromJson(parse(R"({"now_s":2592000})")));
  EXPECT_FALSE(statsStagingFromJson(parse(R"({"seed":-1})")));
}

TEST(VerifyJob, ChecksWaitsAndEndsWithTheStagedOutcome) {
  VerifyJob job;
  EXPECT_FALSE(job.status(kNowMs));
  // Four tables at 100 ms take 400 ms, and the wait of 200 ms then ends the job at 600 ms.
  ASSERT_TRUE(job.stage(parse(R"({"tables":4,"table_ms":100,"wait_ms":200,"differences":[)"
                              R"({"db":"shop","table":"orders","master_rows":3,"replica_rows":1},)"
                              R"({"db":"shop","table":"orders","master_rows":5,"replica_rows":5}]})")));
  ASSERT_TRUE(job.start("db1", kNowMs));
  // A second start is refused while the first job is still checking.
  EXPECT_FALSE(job.start("db1", kNowMs + 50));
  struct Case {
    std::int64_t afterMs;
    const char* phase;
    std::int64_t tablesDone;
  };
  // After 250 ms two tables are complete, at 500 ms the job is inside the wait, and 700 ms is past
  // its end.
  for (const auto& c : {Case{250, "checking", 2}, Case{500, "waiting", 4}, Case{700, "done", 4}}) {
    auto s = job.status(kNowMs + c.afterMs);
    EXPECT_EQ(s->at("phase").as_string(), c.phase) << c.afterMs;
    EXPECT_EQ(s->at("master").as_object().at("tables_done").as_int64(), c.tablesDone) << c.afterMs;
  }
  auto done = job.status(kNowMs + 700);
  // Both staged differences are in shop.orders, so two differences make one differing table. The
  // second counts although its row numbers are equal.
  EXPECT_EQ(done->at("tables_differing").as_array().size(), 1u);
  EXPECT_EQ(done->at("differences").as_array().size(), 2u);
  ASSERT_TRUE(job.stage(parse(R"({"error":"lost the connection","differences":[]})")));
  // Accepted because the first job was done by +700 ms.
  ASSERT_TRUE(job.start("db1", kNowMs + 1000));
  EXPECT_EQ(job.status(kNowMs + 1500)->at("phase").as_string(), "failed");
  for (const char* bad : {R"({"tables":0})", R"({"table_ms":-1})", R"({"differences":[{"db":"a"}]})", R"({"x":1})"})
    EXPECT_FALSE(job.stage(parse(bad))) << bad;
}

TEST(EventLog, EventsNewestFirstWithRecordsAndOpenProblems) {
  EventLog log(kNowMs - 60000, "1.4.0");
  ASSERT_TRUE(log.add(parse(R"({"kind":"behind","n":150,"count":3})"), kNowMs));
  ASSERT_TRUE(log.add(parse(R"({"kind":"stopped","open":true})"), kNowMs + 1000));
  json::object l = log.list(2);
  const auto& events = l.at("events").as_array();
  ASSERT_EQ(events.size(), 2u);
  // Ids do not simply count the events added here: the second one already has id 5.
  EXPECT_EQ(events[0].as_object().at("id").as_int64(), 5);
  EXPECT_EQ(events[0].as_object().at("level").as_string(), "crit");
  // Title and level were not given in the body; they follow from the kind, with n filled into the
  // template.
  EXPECT_EQ(events[1].as_object().at("title").as_string(), "db2 fell 150 transactions behind");
  EXPECT_EQ(events[1].as_object().at("title_msg").as_object().at("other").as_string(), "{replica} fell {n} transactions behind");
  // Only the event added with "open" set to true is listed as an open problem.
  EXPECT_EQ(l.at("open").as_array().size(), 1u);
  for (const char* bad : {R"({"kind":"nope"})", R"({"level":"loud","title":"x"})", R"({})", R"({"title_msg":{"x":1}})", R"({"kind":"behind","count":0})"})
    EXPECT_FALSE(log.add(parse(bad), kNowMs)) << bad;
  EXPECT_EQ(englishOf(pagePlural("{n} table", "{n} tables", 1)), "1 table");
  // An argument can itself be a message: the inner one becomes "2 y" first and is then put in
  // place of {x}.
  EXPECT_EQ(englishOf(pageMsg("A {x} B", {{"x", pageMsg("{n} y", {{"n", 2}})}})), "A 2 y B");
}

}  // namespace
}  // namespace qv::sim
