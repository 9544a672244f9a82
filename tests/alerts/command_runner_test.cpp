// The command channel against real programs: what the command receives,
// its status and first error line, the time limit, and at most a few at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "alerts/command_runner.h"
#include "base/files.h"

namespace qv::alerts {
namespace {

namespace fs = std::filesystem;

struct Fixture {
  std::string dir;
  Fixture() {
    char tpl[] = "/tmp/qv-cmd-XXXXXX";
    dir = ::mkdtemp(tpl);
  }
  ~Fixture() { fs::remove_all(dir); }
  std::string script(const std::string& name, const std::string& body) {
    std::string p = joinPath(dir, name);
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
    return p;
  }
};

// Collects results and lets the test wait for a number of them.
struct Results {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<CommandResult> got;
  CommandRunner::Done done() {
    return [this](const CommandResult& r) {
      std::lock_guard lk(mu);
      got.push_back(r);
      cv.notify_all();
    };
  }
  bool waitFor(std::size_t n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(30), [&] { return got.size() >= n; });
  }
};

Event hostile() {
  std::string name = "<b>db1</b>\n$(touch /tmp/qv-pwned);`id`'\"";
  Event e = makeEvent(kServerDown, 5, msg::make("{server} stopped answering", "server", name));
  e.server = name;
  e.state = "down";
  e.seq = 9;
  return e;
}

TEST(CommandRunner, EventArrivesAsPlainTextOnStdinAndInEnvironment) {
  Fixture f;
  std::string out = joinPath(f.dir, "out");
  std::string prog = f.script("cmd", "cat > " + out + ".json\nprintf '%s' \"$QV_EVENT_SERVER\" > " + out +
                                         ".server\nprintf '%s|%s|%s' \"$QV_EVENT_KIND\" \"$QV_EVENT_STATE\" "
                                         "\"$QV_EVENT_PAIR\" > " + out + ".env\n"
                                         "echo 'first line' >&2\necho 'second' >&2\nexit 3\n");
  Results res;
  {
    CommandRunner r(Logger{});
    r.run(prog, hostile(), res.done());
    ASSERT_TRUE(res.waitFor(1));
  }
  EXPECT_EQ(res.got[0].exitStatus, 3);
  EXPECT_EQ(res.got[0].stderrLine, "first line");
  EXPECT_EQ(res.got[0].summary(), "exit status 3");
  EXPECT_EQ(*readFile(out + ".server"), hostile().server);
  EXPECT_EQ(*readFile(out + ".env"), "server_down|down|");
  auto v = jsonParse(*readFile(out + ".json"));
  ASSERT_TRUE(v);
  auto back = eventFromJson(*v);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->server, hostile().server);
  EXPECT_FALSE(fileExists("/tmp/qv-pwned"));
}

TEST(CommandRunner, HangingCommandIsKilledAndTheNextStillRuns) {
  Fixture f;
  std::string hang = f.script("hang", "sleep 60 &\nsleep 60\n");
  std::string ok = f.script("ok", "cat >/dev/null\n");
  CommandLimits lim;
  lim.timeLimit = std::chrono::seconds(2);  // room for the quick one on a busy machine
  lim.maxAtOnce = 1;
  Results res;
  CommandRunner r(Logger{}, lim);
  r.run(hang, hostile(), res.done());
  r.run(ok, hostile(), res.done());
  ASSERT_TRUE(res.waitFor(2));
  EXPECT_TRUE(res.got[0].killed);
  EXPECT_EQ(res.got[0].summary(), "killed at the time limit");
  EXPECT_EQ(res.got[1].exitStatus, 0);
}

TEST(CommandRunner, MissingProgramAndCommandNotReadingInput) {
  Fixture f;
  // Never reads its input, which is larger than a pipe holds.
  std::string deaf = f.script("deaf", "exit 0\n");
  Event big = hostile();
  big.detail = std::string(200'000, 'x');
  Results res;
  CommandRunner r(Logger{});
  r.run(joinPath(f.dir, "nosuch"), hostile(), res.done());
  ASSERT_TRUE(res.waitFor(1));
  r.run(deaf, big, res.done());
  ASSERT_TRUE(res.waitFor(2));
  EXPECT_TRUE(res.got[0].err);
  EXPECT_EQ(res.got[1].exitStatus, 0);
}

TEST(CommandRunner, AtMostFourAtOnce) {
  Fixture f;
  // Each run leaves a file while it runs and notes how many it saw.
  std::string prog = f.script("busy", "cat >/dev/null\nd=" + f.dir + "/run\nmkdir -p $d\nt=$d/$$\ntouch $t\n"
                                      "ls $d | wc -l >> " + f.dir + "/seen\nsleep 0.3\nrm $t\n");
  Results res;
  CommandRunner r(Logger{});
  for (int i = 0; i < 10; ++i) r.run(prog, hostile(), res.done());
  ASSERT_TRUE(res.waitFor(10));
  auto seen = readFile(joinPath(f.dir, "seen"));
  ASSERT_TRUE(seen);
  int most = 0;
  for (std::size_t p = 0; p < seen->size();) {
    auto nl = seen->find('\n', p);
    most = std::max(most, std::stoi(seen->substr(p, nl - p)));
    p = nl + 1;
  }
  EXPECT_LE(most, 4);
  EXPECT_GE(most, 2);  // they do run side by side
}

}  // namespace
}  // namespace qv::alerts
