/*
 * Exercises the server registry: its JSON form, the store that keeps records by name, and the
 * times saved in them. Each put or del writes the file, so the tests load a second store from the
 * same path to see what really reached the disk. Failed saves, parallel writers and malformed
 * files are covered too, the last through Console::New, which has to refuse to start.
 */
#include "console/registry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include <filesystem>
#include <thread>

#include "base/files.h"
#include "console/console.h"

namespace qv::console {

namespace {
// Uses EXPECT because ASSERT needs a void function; after a failed read the empty string makes the
// calling test fail as well.
std::string fixture() {
  auto f = readFile(std::string(QV_TEST_FIXTURES) + "/servers.json");
  EXPECT_TRUE(f);
  return f.value_or("");
}

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/qvregXXXXXX";
    // mkdtemp fills in the X characters in place and returns the same array, so the path is copied
    // before tmpl goes away.
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};
}  // namespace

TEST(Registry, RoundTripIsByteForByte) {
  auto recs = serversFromJson(fixture());
  ASSERT_TRUE(recs) << recs.error().text();
  ASSERT_EQ(recs->size(), 3u);
  EXPECT_FALSE((*recs)[1].Tunnel.has_value());
  // The port is a number inside the tunnel advert but a string in the record itself.
  EXPECT_EQ((*recs)[0].Tunnel->ControlPort, 9443);
  EXPECT_EQ((*recs)[0].ControlPort, "9443");
  EXPECT_TRUE((*recs)[2].LAN);
  // Comparing text and not records also catches changes in key order, spacing or number format.
  EXPECT_EQ(serversToJson(*recs), fixture());
}

TEST(Registry, LoadSaveAndOrder) {
  TempDir d;
  std::string path = d.path + "/servers.json";
  auto s = ServerStore::load(path);
  ASSERT_TRUE(s);
  EXPECT_TRUE((*s)->list().empty()) << "no file is an empty registry";
  EXPECT_FALSE(fileExists(path));
  for (const char* name : {"db-2", "db-10", "db-1"}) {
    ServerRec r;
    r.Name = name;
    r.ControlPort = "9443";
    r.Added = nowLocal();
    ASSERT_FALSE((*s)->put(r));
  }
  std::vector<std::string> names;
  for (const auto& r : (*s)->list()) names.push_back(r.Name);
  // db-10 comes before db-2 because the byte '1' is lower than '2'.
  EXPECT_EQ(names, (std::vector<std::string>{"db-1", "db-10", "db-2"})) << "byte order, not numeric";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_FALSE((*s)->del("nosuch")) << "removing an unknown name still saves";
  ASSERT_FALSE((*s)->del("db-10"));
  auto again = ServerStore::load(path);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->list().size(), 2u);
  EXPECT_FALSE((*again)->get("db-10"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()), {}), 1)
      << "no temporary file stays";
}

// A save that fails changes nothing: memory and the file stay as they were,
// the caller gets the error, and no temporary file is left behind.
TEST(Registry, FailedSaveChangesNothing) {
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> breakIt, mendIt;
    std::string errorStart;
  };
  struct rlimit savedLimit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
  // By default this signal kills a process that writes past its file size limit; when it is
  // ignored, the write fails with an error the store can report.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  std::vector<Case> cases = {
      {"the directory is gone",
       [](const std::string& p) {
         auto dir = std::filesystem::path(p).parent_path();
         std::filesystem::rename(dir, dir.string() + ".away");
       },
       [](const std::string& p) {
         auto dir = std::filesystem::path(p).parent_path();
         std::filesystem::rename(dir.string() + ".away", dir);
       },
       "open "},
      {"the file may not grow",
       [&](const std::string&) {
         // Only the soft limit is lowered. The hard one stays, so mendIt can raise the soft limit
         // again without privileges.
         struct rlimit small = savedLimit;
         small.rlim_cur = 1;  // not even "[]" fits
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
       },
       [&](const std::string&) { ::setrlimit(RLIMIT_FSIZE, &savedLimit); }, "write "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    std::string path = d.path + "/servers.json";
    auto s = ServerStore::load(path);
    ASSERT_TRUE(s);
    ServerRec a;
    a.Name = "a";
    a.Addr = "192.0.2.1:9443";
    a.Added = nowLocal();
    ASSERT_FALSE((*s)->put(a));
    auto before = readFile(path);
    ASSERT_TRUE(before);

    // Nothing is asserted until mendIt has run: a failed ASSERT would leave the test with the
    // directory moved or the limit still in force. The three results cover adding, changing and
    // removing a record.
    c.breakIt(path);
    ServerRec b = a;
    b.Name = "b";
    ServerRec moved = a;
    moved.Addr = "192.0.2.9:9443";
    Error addB = (*s)->put(b);
    Error moveA = (*s)->put(moved);
    Error delA = (*s)->del("a");
    c.mendIt(path);

    for (const Error& e : {addB, moveA, delA}) {
      ASSERT_TRUE(e) << "the failure reaches the caller";
      EXPECT_TRUE(e.text().starts_with(c.errorStart)) << e.text();
    }
    auto stillA = (*s)->get("a");
    ASSERT_TRUE(stillA) << "the failed removal kept the record";
    EXPECT_EQ(stillA->Addr, "192.0.2.1:9443") << "the failed change kept the old record";
    EXPECT_EQ((*s)->list().size(), 1u);
    EXPECT_FALSE((*s)->get("b"));
    EXPECT_EQ(readFile(path).value_or(""), *before);
    // One entry means that only servers.json is there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path), {}), 1)
        << "the temporary file is removed";

    ASSERT_FALSE((*s)->put(b)) << "the next save works again";
    auto again = ServerStore::load(path);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->list().size(), 2u);
  }
  ::signal(SIGXFSZ, oldHandler);
}

TEST(Registry, DuplicateNamesKeepTheLaterRecord) {
  TempDir d;
  std::string path = d.path + "/servers.json";
  ASSERT_FALSE(writeFileAtomic(path, R"([{"name":"a","addr":"x:1","control_port":"1","added":"2026-01-01T00:00:00Z"},
                                        {"name":"a","addr":"y:2","control_port":"2","added":"2026-01-01T00:00:00Z"}])"));
  auto s = ServerStore::load(path);
  ASSERT_TRUE(s);
  // Records are keyed by name, so the second "a" replaces the first while loading instead of
  // causing an error.
  ASSERT_EQ((*s)->list().size(), 1u);
  EXPECT_EQ((*s)->get("a")->Addr, "y:2");
}

TEST(Registry, ConcurrentPutsBothPersist) {
  TempDir d;
  std::string path = d.path + "/servers.json";
  auto s = ServerStore::load(path);
  ASSERT_TRUE(s);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    ts.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        ServerRec r;
        r.Name = "s" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_FALSE((*s)->put(r));
      }
    });
  }
  for (auto& t : ts) t.join();
  auto again = ServerStore::load(path);
  ASSERT_TRUE(again);
  // Four threads with ten names each, s0-0 to s3-9, make 40. Changing the records and writing the
  // file have to happen as one step; otherwise a thread with an older list could write last and
  // lose another's record.
  EXPECT_EQ((*again)->list().size(), 40u) << "the file written last holds every change";
}

TEST(Registry, MalformedFilesStopTheConsole) {
  // In order: broken JSON, an object where a list is needed, a number for the string control_port,
  // a string for a numeric tunnel port, and a time that does not parse.
  struct Case {
    std::string content;
  } cases[] = {
      {"{not json"},
      {R"({"name":"a"})"},
      {R"([{"name":"a","control_port":9443}])"},
      {R"([{"name":"a","tunnel":{"wg_port":"x"}}])"},
      {R"([{"name":"a","added":"yesterday"}])"},
  };
  for (const auto& c : cases) {
    TempDir d;
    std::string state = d.path + "/state";
    ASSERT_FALSE(makeDirs(state, 0700));
    ASSERT_FALSE(writeFileAtomic(state + "/servers.json", c.content));
    Options o;
    o.StateDir = state;
    auto con = Console::New(o);
    ASSERT_FALSE(con) << c.content;
    // The message starts with the file's path, so the person can tell which file to mend.
    EXPECT_EQ(con.error().text().rfind(state + "/servers.json: ", 0), 0u) << con.error().text();
  }
}

// Trailing zeros of the fraction are dropped, so .123400000 becomes .1234 and an all-zero fraction
// disappears with its dot. The offset is kept and not converted to UTC.
TEST(Registry, AddedTimesKeepNanosecondsAndZones) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"2026-12-16T06:07:14.123400000+01:00", "2026-12-16T06:07:14.1234+01:00"},
      {"2026-12-16T05:07:14.000000000Z", "2026-12-16T05:07:14Z"},
      {"2024-02-29T23:59:59.999999999-08:00", "2024-02-29T23:59:59.999999999-08:00"},
  };
  for (const auto& c : cases) {
    auto t = parseRFC3339(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(formatRFC3339Nano(*t), c.out);
  }
  // A day that does not exist, a space in place of T, a missing zone, and a dot without digits.
  for (const char* bad : {"2026-02-30T00:00:00Z", "2026-12-16 05:07:14Z", "2026-12-16T05:07:14", "2026-12-16T05:07:14.Z"})
    EXPECT_FALSE(parseRFC3339(bad)) << bad;
}

}  // namespace qv::console
