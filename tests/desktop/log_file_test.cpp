/*
 * Checks where the desktop log file lives, which permissions it gets and what happens when it
 * cannot be opened. Setting up the log reads XDG_CONFIG_HOME and replaces the default log sink,
 * both shared by the whole process, so the fixture saves them before each test and puts them back
 * after. Each test works in its own temporary directory.
 */
#include "desktop/log_file.h"

#include <filesystem>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/log.h"

namespace qv::desktop {
namespace {

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a literal.
    char tmpl[] = "/tmp/qvlogXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    // The value is copied because a later setenv may invalidate the pointer; hadOld_ keeps an
    // unset variable apart from an empty one.
    if (old) old_ = old;
    oldSink_ = defaultLogSink();
  }
  void TearDown() override {
    setDefaultLogSink(oldSink_);
    if (hadOld_) ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;  // a test directory left behind is no failure
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_, old_;
  bool hadOld_ = false;
  std::shared_ptr<LogSink> oldSink_;
};

TEST_F(LogFileTest, PathInConfigDir) {
  EXPECT_EQ(logPathIn("/home/u/.config"), "/home/u/.config/Quorvantis Console/desktop.log");
  // Without a config directory there is no path at all, rather than one starting at the root.
  EXPECT_EQ(logPathIn(""), "");
}

TEST_F(LogFileTest, CreatesPrivateFileAndAppends) {
  std::string cfg = dir_ + "/nested/config";  // missing parents are made too
  ::setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);

  std::string path = setupLog();
  ASSERT_EQ(path, cfg + "/Quorvantis Console/desktop.log");
  Logger().info("first", {{"k", "v"}});

  struct stat st{};
  ASSERT_EQ(::stat((cfg + "/Quorvantis Console").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second start appends to what is there.
  ASSERT_EQ(setupLog(), path);
  Logger().info("second");
  auto text = readFile(path);
  ASSERT_TRUE(text);
  auto first = text->find("level=INFO msg=first k=v\n");
  auto second = text->find("level=INFO msg=second\n");
  EXPECT_NE(first, std::string::npos) << *text;
  EXPECT_NE(second, std::string::npos) << *text;
  // Finding both records in this order shows that the second setup neither truncated the file nor
  // wrote over its start.
  EXPECT_LT(first, second);
}

// writeFileAtomic returns an error value, so false means that the file was written.
TEST_F(LogFileTest, UnwritableDirectoryGivesEmptyPath) {
  // A file where the directory should be: the log cannot be opened.
  ASSERT_FALSE(writeFileAtomic(dir_ + "/Quorvantis Console", "not a directory", 0600));
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  auto before = defaultLogSink();
  EXPECT_EQ(setupLog(), "");
  // A failed setup must leave the earlier sink in place.
  EXPECT_EQ(defaultLogSink(), before);
}

}  // namespace
}  // namespace qv::desktop
