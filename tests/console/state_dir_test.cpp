#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "console/console.h"

namespace qv::console {

namespace {
namespace fs = std::filesystem;

void spit(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename());
  return out;
}
}  // namespace

// A directory that an earlier run left readable by others, with the
// temporary files of writes that a kill cut short: the start takes the
// others' access away and removes those files unread, keeping complete ones.
TEST(ConsoleStart, TightensTheStateDirectoryAndRemovesUnfinishedWrites) {
  char tmpl[] = "/tmp/qvstatedirXXXXXX";
  const fs::path root = mkdtemp(tmpl);
  const fs::path state = root / "state";
  fs::create_directories(state / "ca");
  fs::create_directories(state / "peers");
  ::chmod(state.c_str(), 0755);
  spit(state / "servers.json", "[]");
  spit(state / ".servers.json.0123456789abcdef.tmp", "[{\"na");
  spit(state / "password.new", "$2a$12$cut");
  spit(state / "wireguard.key.tmp", "");
  spit(state / "ca" / ".tls-Ab12Cd.tmp", "-----BEGIN");
  spit(state / "peers" / ".tls-Xy34Zw.tmp", "");
  spit(state / "peers" / "readme.txt", "kept as it is");

  Options o;
  o.StateDir = state;
  o.Name = "console-test";
  auto c = Console::New(o);
  ASSERT_TRUE(c) << c.error().text();

  struct stat st;
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& name : namesIn(state)) EXPECT_FALSE(name.ends_with(".tmp") || name.ends_with(".new")) << name;
  for (const auto& name : namesIn(state / "ca")) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  EXPECT_EQ(namesIn(state / "peers"), (std::set<std::string>{"readme.txt"}));
  c->reset();
  fs::remove_all(root);
}

}  // namespace qv::console
