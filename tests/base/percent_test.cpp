/*
 * Checks percent-escaping with the caller's rule deciding which bytes stay as they are.
 */
#include "base/percent.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

bool keepSlash(unsigned char c) { return isUnreserved(c) || c == '/'; }

TEST(Percent, EscapesWhatTheRuleRefuses) {
  struct Case {
    std::string in;
    bool (*keep)(unsigned char);
    std::string want;
  };
  // Escaping goes byte by byte, so the two-byte é gives two escapes. The explicit length 3 keeps
  // the leading NUL in the string.
  const Case cases[] = {
      {"AZaz09-._~", isUnreserved, "AZaz09-._~"},
      {"a b/c", isUnreserved, "a%20b%2Fc"},
      {"a b/c", keepSlash, "a%20b/c"},
      {std::string("\x00\xff\x7f", 3), isUnreserved, "%00%FF%7F"},
      {"é", isUnreserved, "%C3%A9"},
      {"", isUnreserved, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentEscape(c.in, c.keep), c.want) << c.in;
}

}  // namespace
}  // namespace qv
