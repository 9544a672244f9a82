#include "tlsutil/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "helpers.h"

namespace qv::tlsutil {
namespace {

using testing::countTempFiles;
using testing::modeOf;
using testing::slurp;
using testing::spit;
using testing::TempDir;

TEST(AtomicWrite, ReplacesTheFileWholeWithTheGivenMode) {
  TempDir tmp;
  const std::string path = tmp / "ca.crt";
  const mode_t oldMask = ::umask(077);  // the mode is set explicitly, not left to the umask
  auto r = atomicWrite(path, "first", 0644);
  ::umask(oldMask);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(slurp(path), "first");
  EXPECT_EQ(modeOf(path), 0644u);

  ASSERT_TRUE(atomicWrite(path, "second", 0600));
  EXPECT_EQ(slurp(path), "second");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(countTempFiles(tmp.path()), 0);
}

TEST(AtomicWrite, FailedRenameLeavesNoTemporaryFileAndTheTargetAsItWas) {
  TempDir tmp;
  const std::string path = tmp / "db1.ca.crt";
  std::filesystem::create_directories(path + "/inside");  // a non-empty directory cannot be replaced
  auto r = atomicWrite(path, "data", 0644);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("rename: rename " + tmp.path() + "/.tls-")) << r.error().text();
  EXPECT_EQ(countTempFiles(tmp.path()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

TEST(AtomicWrite, FailedWriteLeavesNoTemporaryFileAndTheTargetAsItWas) {
  TempDir tmp;
  const std::string path = tmp / "ca.key";
  spit(path, "old content");

  // A file size limit makes the write itself fail (EFBIG instead of a signal).
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = atomicWrite(path, std::string(4096, 'x'), 0600);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("write: write " + tmp.path() + "/.tls-")) << r.error().text();
  EXPECT_EQ(countTempFiles(tmp.path()), 0);
  EXPECT_EQ(slurp(path), "old content");
}

TEST(AtomicWrite, MissingDirectoryFailsAtTheTemporaryFile) {
  TempDir tmp;
  auto r = atomicWrite(tmp / "missing/ca.crt", "data", 0644);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().rfind("create tempfile: open " + tmp.path() + "/missing/.tls-*.tmp: ", 0), 0u)
      << r.error().text();
  EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

TEST(MkdirAll, MakesParentsAndAcceptsExistingDirectories) {
  TempDir tmp;
  const std::string dir = tmp / "a/b/c";
  ASSERT_TRUE(mkdirAll(dir, 0700));
  EXPECT_EQ(modeOf(tmp / "a"), 0700u);
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_TRUE(mkdirAll(dir + "/", 0755));
  EXPECT_EQ(modeOf(dir), 0700u) << "an existing directory keeps its mode";

  spit(tmp / "file", "x");
  auto r = mkdirAll(tmp / "file/sub", 0700);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().rfind("mkdir " + tmp.path() + "/file: ", 0), 0u) << r.error().text();
}

TEST(WriteFile, AppliesTheModeOnCreationOrAlwaysWhenAsked) {
  TempDir tmp;
  const std::string path = tmp / "web.key";
  spit(path, "old");
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(writeFile(path, "new", 0600));
  EXPECT_EQ(modeOf(path), 0644u);
  ASSERT_TRUE(writeFile(path, "newer", 0600, ModeRule::Always));
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(slurp(path), "newer");
}

}  // namespace
}  // namespace qv::tlsutil
