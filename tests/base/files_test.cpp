/*
 * Runs the file helpers against real directories under /tmp: atomic replacement, the wording of
 * errors and recursive directory creation. The helpers' Error converts to true on failure, so
 * ASSERT_FALSE around a call means that it succeeded.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace qv {

namespace {
std::string tempDir() {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/qvfilesXXXXXX";
  return mkdtemp(tmpl);
}
}  // namespace

TEST(Files, AtomicWriteReplacesWholeWithModeAndNoLeftovers) {
  std::string d = tempDir();
  std::string p = joinPath(d, "password");
  ASSERT_FALSE(writeFileAtomic(p, "one\n"));
  struct stat st1;
  ASSERT_EQ(stat(p.c_str(), &st1), 0);
  EXPECT_EQ(st1.st_mode & 0777, 0600u);
  // The mode belongs to the new file and is not taken over from the 0600 one it replaces.
  ASSERT_FALSE(writeFileAtomic(p, "two\n", 0644));
  struct stat st2;
  ASSERT_EQ(stat(p.c_str(), &st2), 0);
  EXPECT_EQ(st2.st_mode & 0777, 0644u);
  EXPECT_NE(st1.st_ino, st2.st_ino) << "a rename gives the file a new identity";
  EXPECT_EQ(*readFile(p), "two\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 1) << "no temporary file stays";
  std::filesystem::remove_all(d);
}

TEST(Files, ErrorsNameTheFile) {
  auto r = readFile("/nonexistent/qv/file");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrKind::NotFound));
  EXPECT_EQ(r.error().text(), "open /nonexistent/qv/file: no such file or directory");
  Error w = writeFileAtomic("/nonexistent/qv/file", "x");
  // The random part is shown as *, which keeps the message the same from run to run.
  EXPECT_EQ(w.text(), "open /nonexistent/qv/.file.*.tmp: no such file or directory");
}

TEST(Files, MakeDirsCreatesParentsWithMode) {
  std::string d = tempDir();
  std::string deep = d + "/a/b/c";
  ASSERT_FALSE(makeDirs(deep, 0700));
  struct stat st;
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(makeDirs(deep, 0700)) << "existing directories are fine";
  ASSERT_FALSE(writeFileAtomic(d + "/file", "x"));
  EXPECT_TRUE(makeDirs(d + "/file", 0700)) << "a file in the way is an error";
  std::filesystem::remove_all(d);
}

}  // namespace qv
