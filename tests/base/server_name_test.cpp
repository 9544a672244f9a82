/*
 * Checks the one rule for server names against names it accepts and names it refuses.
 */
#include "base/server_name.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {

TEST(ServerName, OnePatternForEveryName) {
  // The limit is 63 characters, and the first must be a lowercase letter or a digit. The name with
  // an embedded NUL shows that checking does not stop there.
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"db1", true},
      {"shop-1.eu_west", true},
      {"9lives", true},
      {std::string(63, 'a'), true},
      {std::string(64, 'a'), false},
      {"", false},
      {"-db", false},
      {".hidden", false},
      {"_x", false},
      {"DB1", false},
      {"db 1", false},
      {"db/1", false},
      {"..", false},
      {"<b>x</b>", false},
      {"a;rm -rf", false},
      {"caf\xc3\xa9", false},
      {std::string("db\0x", 4), false},
      {"db\n1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validServerName(c.name), c.ok) << c.name;
}

}  // namespace qv
