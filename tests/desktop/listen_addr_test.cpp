#include "desktop/listen_addr.h"

#include <gtest/gtest.h>

#include "fake_server.h"

namespace qv::desktop {
namespace {

TEST(ChooseListenAddress, FreePortIsKept) {
  int port;
  {
    FakeServer s("");
    port = s.port();
  }  // closed again: the port is free (perhaps in TIME_WAIT, which still counts as free)
  std::string addr = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(chooseListenAddress(addr), addr);
  // The check leaves no listener behind.
  EXPECT_EQ(chooseListenAddress(addr), addr);
}

TEST(ChooseListenAddress, TakenPortFallsBackToSystemPort) {
  FakeServer s("");
  EXPECT_EQ(chooseListenAddress(s.address()), "127.0.0.1:0");
}

TEST(ChooseListenAddress, Ipv6Loopback) {
  EXPECT_EQ(chooseListenAddress("[::1]:0"), "[::1]:0");
}

}  // namespace
}  // namespace qv::desktop
