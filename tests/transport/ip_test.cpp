#include "transport/ip.h"

#include <gtest/gtest.h>

namespace qv::transport {
namespace {

TEST(IPAddr, ParsesBothFamiliesAndRefusesTheRest) {
  struct Case {
    const char* text;
    int family;  // 4, 6 or 0 for refused
    const char* printed;
  } cases[] = {
      {"10.77.0.1", 4, "10.77.0.1"},
      {"0.0.0.0", 4, "0.0.0.0"},
      {"fd00::1", 6, "fd00::1"},
      {"::ffff:10.0.0.1", 6, "::ffff:10.0.0.1"},
      {"010.77.0.1", 0, ""},  // leading zeros are ambiguous (octal)
      {"10.77.0", 0, ""},
      {"10.77.0.256", 0, ""},
      {" 10.77.0.1", 0, ""},
      {"10.77.0.1 ", 0, ""},
      {"fe80::1%eth0", 0, ""},
      {"", 0, ""},
      {"host", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = IPAddr::Parse(c.text);
    if (c.family == 0) {
      EXPECT_FALSE(a.has_value());
      continue;
    }
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->Is4(), c.family == 4);
    EXPECT_EQ(a->String(), c.printed);
  }
  EXPECT_TRUE(IPAddr::Parse("::ffff:1.2.3.4")->Is4In6());
  EXPECT_FALSE(IPAddr::Parse("fd00::1")->Is4In6());
  EXPECT_EQ(IPAddr::Parse(std::string("10.0.0.1\0", 9)), std::nullopt);
}

TEST(Prefix, ParseMaskAndPrint) {
  struct Case {
    const char* text;
    const char* masked;  // nullptr: refused
  } cases[] = {
      {"10.77.0.0/16", "10.77.0.0/16"},
      {"10.77.9.9/16", "10.77.0.0/16"},
      {"10.77.9.9/25", "10.77.9.0/25"},
      {"10.77.9.200/25", "10.77.9.128/25"},
      {"10.255.255.255/7", "10.0.0.0/7"},
      {"10.77.9.9/32", "10.77.9.9/32"},
      {"10.77.9.9/0", "0.0.0.0/0"},
      {"fd00::abcd/64", "fd00::/64"},
      {"::ffff:10.77.1.1/112", "::ffff:10.77.0.0/112"},
      {"10.77.0.0/33", nullptr},
      {"10.77.0.0/016", nullptr},
      {"10.77.0.0/", nullptr},
      {"10.77.0.0/+8", nullptr},
      {"10.77.0.0", nullptr},
      {"fd00::/129", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = Prefix::Parse(c.text);
    if (!c.masked) {
      EXPECT_FALSE(p.has_value());
      continue;
    }
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Masked().String(), c.masked);
  }
}

TEST(SplitHostPort, FollowsTheUsualRules) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  } cases[] = {
      {"db1.example:51820", true, "db1.example", "51820"},
      {"1.2.3.4:1", true, "1.2.3.4", "1"},
      {"[::1]:51820", true, "::1", "51820"},
      {"[fe80::1%eth0]:5", true, "fe80::1%eth0", "5"},
      {":51820", true, "", "51820"},
      {"host:", true, "host", ""},
      {"host", false, "", ""},
      {"::1:51820", false, "", ""},
      {"[::1]51820", false, "", ""},
      {"[::1]", false, "", ""},
      {"[::1:5", false, "", ""},
      {"a]:5", false, "", ""},
      {"[a]:[5", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto hp = SplitHostPort(c.text);
    ASSERT_EQ(hp.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(hp->host, c.host);
    EXPECT_EQ(hp->port, c.port);
  }
}

}  // namespace
}  // namespace qv::transport
