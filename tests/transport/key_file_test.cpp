/*
 * Exercises LoadOrCreatePrivateKey on real files: a fresh path, files already holding text, and
 * paths where reading or creating must fail. A successful call is checked from two sides, the
 * returned key and what the disk then holds, namely the key's text, the modes and the number of
 * entries. The failure tests compare error texts and, for files that exist, check that nothing was
 * changed. Tests that need a writable place work in a TempDir of their own and share no state,
 * while the creation failures use procfs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "temp_dir.h"
#include "transport/keys.h"

namespace qv::transport {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// Masks off the file type and keeps the permission, setuid, setgid and sticky bits, so an
// unexpected special bit fails the comparison too. With st zeroed first, a failed stat yields 0,
// which matches neither 0600 nor 0700.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(LoadOrCreatePrivateKey, CreatesOnceThenReadsTheSameKey) {
  TempDir tmp;
  const std::string dir = tmp / "state/nested";
  const std::string path = dir + "/wireguard.key";

  auto first = LoadOrCreatePrivateKey(path);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(slurp(path), first->String() + "\n");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(dir), 0700u);
  // Counts the directory's entries: the key file is the one allowed, so a leftover temporary file
  // would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file stays";

  auto second = LoadOrCreatePrivateKey(path);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(*second, *first);
  auto subnet = Prefix::Parse("10.77.0.0/16").value();
  EXPECT_EQ(DeriveTunnelIP(subnet, second->PublicKey())->String(),
            DeriveTunnelIP(subnet, first->PublicKey())->String());
}

TEST(LoadOrCreatePrivateKey, ReadsKeysWithSurroundingWhiteSpace) {
  TempDir tmp;
  const std::string path = tmp / "wireguard.key";
  Key k;
  k.bytes.fill(0x45);
  spit(path, "  " + k.String() + "  \n\n\n   \n");
  auto got = LoadOrCreatePrivateKey(path);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, k);
}

// The contents miss 32 bytes in different ways. Forty base64 characters carry 30 bytes and "AA=="
// adds one, which makes 31; 44 characters without padding carry 33; in "not a key" the space at
// index 3 ends the decoding. An empty file counts as a broken key, not as a missing one.
TEST(LoadOrCreatePrivateKey, NeverReplacesABrokenKeyFile) {
  TempDir tmp;
  const std::string path = tmp / "wireguard.key";
  struct Case {
    std::string content;
    const char* error;
  } cases[] = {
      {std::string(40, 'A') + "AA==\n", "key must be 32 bytes, got 31"},
      {std::string(44, 'A') + "\n", "key must be 32 bytes, got 33"},
      {"", "key must be 32 bytes, got 0"},
      {"not a key\n", "decode key: illegal base64 data at input byte 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    spit(path, c.content);
    auto got = LoadOrCreatePrivateKey(path);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), c.error);
    // The file must be unchanged after the error, because a new key written here would silently
    // change the node's identity.
    EXPECT_EQ(slurp(path), c.content);
  }
}

TEST(LoadOrCreatePrivateKey, ReportsFilesThatCannotBeRead) {
  TempDir tmp;
  const std::string path = tmp / "wireguard.key";
  std::filesystem::create_directory(path);  // exists, but reading fails
  auto got = LoadOrCreatePrivateKey(path);
  ASSERT_FALSE(got);
  // The path stands twice because the outer step and the failed read both name it; the system's
  // own reason follows and is left open.
  EXPECT_TRUE(got.error().text().starts_with("read " + path + ": read " + path + ": ")) << got.error().text();
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(LoadOrCreatePrivateKey, ReportsWhatStopsTheCreation) {
  TempDir tmp;
  // A parent that is a regular file: "not a directory" is not a missing
  // file, so nothing is created.
  spit(tmp / "file", "x");
  auto got = LoadOrCreatePrivateKey(tmp / "file/sub/wireguard.key");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().text().starts_with("read " + (tmp / "file/sub/wireguard.key") + ": "))
      << got.error().text();

  // A directory that cannot be made: procfs refuses new entries even to root.
  got = LoadOrCreatePrivateKey("/proc/self/qv-no-such-dir/wireguard.key");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().text().starts_with("mkdir: mkdir /proc/self/qv-no-such-dir: ")) << got.error().text();

  // A directory that takes no new files: procfs again, for root as well.
  got = LoadOrCreatePrivateKey("/proc/self/wireguard.key");
  ASSERT_FALSE(got);
  // The message shows the temporary name as a pattern with a literal star, so the expected text
  // does not depend on a random part.
  EXPECT_TRUE(got.error().text().starts_with("write key: open /proc/self/.wireguard.key.*.tmp: "))
      << got.error().text();
}

// Whatever stands at the old fixed temporary name (a link to another file, a
// directory) neither stops the key's creation nor receives the key.
TEST(LoadOrCreatePrivateKey, PlantedTemporaryNamesAreNeverWrittenThrough) {
  TempDir tmp;
  spit(tmp / "victim", "untouched");
  std::filesystem::create_directories(tmp / "a");
  std::filesystem::create_symlink(tmp / "victim", tmp / "a/wireguard.key.tmp");
  std::filesystem::create_directories(tmp / "b");
  // A hard link is the victim's own inode, so refusing to follow symbolic links would not be
  // enough to protect it.
  std::filesystem::create_hard_link(tmp / "victim", tmp / "b/wireguard.key.tmp");
  // The inner directory makes this one non-empty, so a plain remove cannot clear the name either.
  std::filesystem::create_directories(tmp / "c/wireguard.key.tmp/inner");
  for (const char* dir : {"a", "b", "c"}) {
    SCOPED_TRACE(dir);
    auto got = LoadOrCreatePrivateKey(tmp / dir + "/wireguard.key");
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(slurp(tmp / dir + "/wireguard.key"), got->String() + "\n");
    EXPECT_EQ(modeOf(tmp / dir + "/wireguard.key"), 0600u);
  }
  EXPECT_EQ(slurp(tmp / "victim"), "untouched");
}

}  // namespace
}  // namespace qv::transport
