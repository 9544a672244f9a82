/*
 * Exercises file replacement, the clean-up of leftover temporary files and the tightening of
 * directory access on a real file system. Each test works in its own TempDir and compares the
 * complete set of names left there, so a stray or a wrongly removed entry fails it as surely as
 * wrong contents do.
 */
#include "base/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "base/files.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

// Owns a fresh directory and removes it with its contents when the test ends, also when an ASSERT
// returns early.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/qvreplaceXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return joinPath(path, name); }
};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the next step reads it.
void spit(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// A set makes comparisons independent of the order in which the directory lists its entries.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename());
  return out;
}

}  // namespace

// Anything found at an old fixed temporary name, or at any other name, is
// left alone: the write goes to a new file of its own and replaces only the target.
TEST(ReplaceFile, PlantedEntriesCannotRedirectTheWrite) {
  TempDir d;
  const std::string victim = d / "victim";
  spit(victim, "untouched");
  struct Case {
    const char* name;
    std::function<void(const std::string& at)> plant;
  } cases[] = {
      {"symlink", [&](const std::string& at) { fs::create_symlink(victim, at); }},
      {"hard link", [&](const std::string& at) { fs::create_hard_link(victim, at); }},
      {"directory", [&](const std::string& at) { fs::create_directory(at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = d / "password";
    for (const char* old : {"password.new", "password.tmp"}) c.plant(d / old);
    ASSERT_FALSE(writeFileAtomic(target, "secret\n"));
    EXPECT_EQ(*readFile(target), "secret\n");
    // Both kinds of link lead to victim, so a write through either of them would show up here.
    EXPECT_EQ(*readFile(victim), "untouched");
    // symlink_status does not follow links, so the target itself must be a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    // remove_all takes away a planted link without touching victim, which the next case needs
    // again.
    for (const char* old : {"password.new", "password.tmp"}) fs::remove_all(d / old);
    EXPECT_EQ(namesIn(d.path), (std::set<std::string>{"password", "victim"}));
    fs::remove(target);
  }
}

TEST(ReplaceFile, NamesItsTemporaryFileAfterTheTargetOrThePrefix) {
  TempDir d;
  fs::create_directories(d / "full/inside");  // a non-empty directory cannot be replaced
  // The temporary file is written in full before the rename fails, so this also covers the
  // clean-up after a late failure.
  ReplaceFailure f = replaceFile(d / "full", "x", 0600);
  EXPECT_EQ(f.step, ReplaceStep::Rename);
  // The random part of the name is unknown, so the text is checked on both sides of it: first
  // "rename", the directory and ".full.", then ".tmp", the target and the reason.
  EXPECT_TRUE(f.err.text().starts_with("rename " + (d / ".full.")) && f.err.text().find(".tmp " + (d / "full") + ": ") != std::string::npos)
      << f.err.text();
  f = replaceFile(d / "full", "x", 0600, ".tls-");
  EXPECT_TRUE(f.err.text().starts_with("rename " + (d / ".tls-"))) << f.err.text();
  EXPECT_EQ(namesIn(d.path), (std::set<std::string>{"full"})) << "the temporary file is removed";
  EXPECT_TRUE(isTempFileName(".full.0123456789abcdef.tmp"));
  EXPECT_TRUE(isTempFileName(".tls-ab12Cd.tmp"));
}

TEST(SweepTempFiles, RemovesUnfinishedWritesOnlyAndNeverFollowsLinks) {
  TempDir d;
  fs::create_directory(d / "elsewhere");
  spit(d / "elsewhere/keep.tmp", "outside");
  spit(d / "password", "complete");
  spit(d / ".password.0123456789abcdef.tmp", "half");
  spit(d / ".tls-AbC123.tmp", "");
  spit(d / "password.new", "old version's temporary");
  spit(d / "notes.tmp", "not ours: no leading dot");
  // The link's own name fits the temporary pattern, so it must go while the file it points to
  // stays.
  fs::create_symlink(d / "elsewhere/keep.tmp", d / ".link.0123456789abcdef.tmp");
  // The name has the leading dot and the .tmp ending, but only files and links are swept, so the
  // directory stays.
  fs::create_directory(d / ".dir.tmp");

  // password.new does not fit the pattern and is removed only because it is listed here.
  auto removed = sweepTempFiles(d.path, {"password.new"});
  ASSERT_TRUE(removed) << removed.error().text();
  // Comparing vectors fixes the order too: the dot names come first, then password.new.
  EXPECT_EQ(*removed, (std::vector<std::string>{".link.0123456789abcdef.tmp", ".password.0123456789abcdef.tmp",
                                                ".tls-AbC123.tmp", "password.new"}));
  EXPECT_EQ(namesIn(d.path), (std::set<std::string>{".dir.tmp", "elsewhere", "notes.tmp", "password"}));
  EXPECT_EQ(*readFile(d / "elsewhere/keep.tmp"), "outside") << "a link is removed, not what it names";
  EXPECT_EQ(*readFile(d / "password"), "complete");

  // A directory that does not exist has nothing to sweep and is not an error.
  auto none = sweepTempFiles(d / "missing");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(RestrictDirToOwner, TakesGroupAndOtherAccessAway) {
  TempDir d;
  struct Case {
    mode_t before, after;
  } cases[] = {{0755, 0700}, {0777, 0700}, {0700, 0700}, {0710, 0700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    ASSERT_EQ(::chmod(d.path.c_str(), c.before), 0);
    ASSERT_FALSE(restrictDirToOwner(d.path));
    struct stat st;
    ASSERT_EQ(::stat(d.path.c_str(), &st), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits, so these must be clear as well.
    EXPECT_EQ(st.st_mode & 07777, c.after);
  }
  EXPECT_EQ(restrictDirToOwner(d / "missing").text(), "open " + (d / "missing") + ": no such file or directory");
}

}  // namespace qv
