/*
 * Checks which addresses may be handed to the system's browser opener and how the opener is
 * started. The address filter is tested alone; the remaining tests put a directory of their own on
 * PATH, so that a stub script or nothing at all is found as xdg-open. The stub runs as a separate
 * process and reports through a file, which the tests poll for, while refusals and failures are
 * read from captured log records.
 */
#include "desktop/open_external.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/files.h"
#include "desktop/log_capture.h"

namespace qv::desktop {
namespace {

TEST(WebAddress, AcceptsHttpAndHttpsWithHost) {
  struct Case {
    std::string href, want;
  } cases[] = {
      {"https://example.com/", "https://example.com/"},
      {"http://example.com", "http://example.com"},
      {"HTTPS://Example.com/Docs?q=1#top", "https://Example.com/Docs?q=1#top"},
      {"HtTp://example.com/a%20b", "http://example.com/a%20b"},
      {"https://user@example.com:8443/p", "https://user@example.com:8443/p"},
      {"http://127.0.0.1:8480/manual", "http://127.0.0.1:8480/manual"},
      {"https://[::1]/", "https://[::1]/"},
  };
  for (const auto& c : cases) {
    auto got = webAddress(c.href);
    // Must stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(got) << c.href;
    EXPECT_EQ(*got, c.want) << c.href;
  }
}

TEST(WebAddress, RefusesEverythingElse) {
  for (const char* href : {"javascript:alert(1)", "JavaScript://example.com/%0aalert(1)x", "file:///etc/passwd",
                           "file://host/share", "mailto:x@example.com", "ftp://example.com/", "data:text/html,hi",
                           "http:///path", "https://", "http:example.com", "https:", "//example.com/", "/relative",
                           "", "not a url", "http://exa mple.com/", "http://example.com/\n"}) {
    EXPECT_FALSE(webAddress(href)) << href;
  }
}

// A stand-in "xdg-open" on PATH that records its arguments.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvopenXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    // A std::string cannot be built from a null pointer, so an unset PATH is stored as empty.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;  // a test directory left behind is no failure
    std::filesystem::remove_all(dir_, ec);
  }
  void installStub() {
    // The stub writes the argument count and then each argument on its own line. It writes to
    // args.tmp and renames that to args, so a reader that sees args sees the complete record.
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + dir_ + "/args.tmp'\nmv '" + dir_ +
                         "/args.tmp' '" + dir_ + "/args'\n";
    ASSERT_FALSE(writeFileAtomic(dir_ + "/xdg-open", script, 0755));
    ::setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
  }
  // The stub's record of its arguments, once it has run.
  std::string stubArgs() {
    // The opener runs on its own, so its record may appear after openExternal returns. The wait
    // ends after 500 rounds of 20 ms, about 10 seconds, and a missing record then reads as an
    // empty string that fails the caller's comparison.
    for (int i = 0; i < 500 && !fileExists(dir_ + "/args"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto r = readFile(dir_ + "/args");
    return r ? *r : "";
  }
  std::string dir_, oldPath_;
};

TEST_F(OpenerTest, StartsOpenerWithTheAddressAsOneArgument) {
  installStub();
  ScopedLogCapture logs;
  // Shell syntax in the address stays inert: no shell ever sees it. Under a
  // shell the command substitution would create the file in dir_.
  std::string inert = "/a?q=$(touch$IFS" + dir_ + "/x);echo&x='y'";
  // $IFS would expand to whitespace in a shell, so the touch command needs no literal space in the
  // address.
  openExternal("HTTPS://example.com" + inert);
  EXPECT_EQ(stubArgs(), "1\nhttps://example.com" + inert + "\n");
  EXPECT_TRUE(logs.lines().empty());
  // Checked after stubArgs() has waited for the stub, when a shell would already have run the
  // substitution.
  EXPECT_FALSE(fileExists(dir_ + "/x"));
}

TEST_F(OpenerTest, RefusedAddressesAreLoggedAndNotOpened) {
  installStub();
  ScopedLogCapture logs;
  for (const char* href : {"javascript:alert(1)", "file:///etc/passwd", "mailto:x@example.com", "http:///nohost"}) {
    openExternal(href);
  }
  auto lines = logs.lines();
  // One record for each refused address, in the order of the calls.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("level=WARN msg=\"not opened: not a web address\" href=javascript:alert(1)"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("href=file:///etc/passwd"), std::string::npos) << lines[1];
  // Nothing was started: a valid address afterwards is the stub's first and only call.
  openExternal("https://example.com/");
  EXPECT_EQ(stubArgs(), "1\nhttps://example.com/\n");
}

TEST_F(OpenerTest, MissingOpenerIsLogged) {
  ::setenv("PATH", dir_.c_str(), 1);  // an empty directory: no opener there
  ScopedLogCapture logs;
  openExternal("https://example.com/");
  auto lines = logs.lines();
  // The failure is already logged when openExternal returns, so no wait is needed here.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("level=WARN msg=\"could not open the browser\" err="), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("xdg-open"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace qv::desktop
