/*
 * Checks how the console reads listen addresses and Host headers, and which defaults its options
 * get. A listen address needs a port to count as loopback, while a Host header may come without
 * one.
 */
#include "console/addr.h"

#include <gtest/gtest.h>

#include "console/options.h"

namespace qv::console {

TEST(Addr, LoopbackAndDisplayForms) {
  struct Case {
    std::string addr;
    bool loopback;
    std::string display;
  } cases[] = {
      {"127.0.0.1:8480", true, "localhost:8480"},
      {"localhost:8480", true, "localhost:8480"},
      {"[::1]:8480", true, "localhost:8480"},
      {"127.9.9.9:1", true, "127.9.9.9:1"},
      {"[::ffff:127.0.0.1]:8480", true, "[::ffff:127.0.0.1]:8480"},
      {":8480", false, ":8480"},
      {"0.0.0.0:8480", false, "0.0.0.0:8480"},
      {"[::]:8480", false, "[::]:8480"},
      {"example.com:8480", false, "example.com:8480"},
      {"10.0.0.1:8480", false, "10.0.0.1:8480"},
      {"127.0.0.1", false, "127.0.0.1"},
      {"::1", false, "::1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLoopback(c.addr), c.loopback) << c.addr;
    EXPECT_EQ(displayAddr(c.addr), c.display) << c.addr;
  }
}

TEST(Addr, HostHeadersThatNameThisMachine) {
  // Case is ignored and the whole host must match: localhost.evil.example only begins with
  // localhost and is refused.
  struct Case {
    std::string host;
    bool ok;
  } cases[] = {
      {"localhost:8480", true}, {"LOCALHOST", true},      {"127.0.0.1", true},       {"127.0.0.1:9", true},
      {"[::1]:8480", true},     {"[::1]", true},          {"evil.example:8480", false}, {"", false},
      {"localhost.evil.example", false}, {"10.1.2.3:8480", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackHostHeader(c.host), c.ok) << c.host;
}

TEST(Options, DefaultNames) {
  // The host name is cut at its first dot and lowercased; if nothing is left, as with ".lan",
  // "local" stands in.
  EXPECT_EQ(defaultName("Studio-Mac.local"), "console-studio-mac");
  EXPECT_EQ(defaultName(""), "console-local");
  EXPECT_EQ(defaultName(".lan"), "console-local");
  Options o;
  o.Name = "My Console";
  EXPECT_EQ(applyDefaults(o).Name, "My Console") << "an explicit name is kept as given";
  EXPECT_EQ(applyDefaults(o).Listen, "127.0.0.1:8480");
}

}  // namespace qv::console
