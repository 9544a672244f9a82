#include "console/password_cmd.h"

#include <gtest/gtest.h>

namespace qv::console {

TEST(ResetCommand, QuotingCases) {
  const std::string def = "/home/u/.config/Quorvantis Console";
  struct Case {
    std::string program, state;
    bool root;
    std::string want;
  } cases[] = {
      {"/opt/my tools/console", def, false, "'/opt/my tools/console' console-password"},
      {"/usr/bin/qvd", "/tmp/o'x", false, "/usr/bin/qvd console-password --state '/tmp/o'\\''x'"},
      {"/usr/local/bin/quorvantis", def, true, "sudo quorvantis console-password"},
      {"/usr/local/bin/quorvantis", def, false, "quorvantis console-password"},
      {"/opt/it's/app", "", false, "'/opt/it'\\''s/app' console-password"},
      {"/opt/say\"hi\"/app", def, false, "'/opt/say\"hi\"/app' console-password"},
      {"/usr/bin/app", "/srv/state", false, "/usr/bin/app console-password --state '/srv/state'"},
  };
  for (const auto& c : cases) EXPECT_EQ(resetCommandFor(c.program, c.state, def, c.root), c.want) << c.program;
}

}  // namespace qv::console
