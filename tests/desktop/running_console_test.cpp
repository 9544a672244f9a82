#include "desktop/running_console.h"

#include <gtest/gtest.h>

#include "fake_server.h"

namespace qv::desktop {
namespace {

std::string reply(const std::string& status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

TEST(RunningConsole, RecognisesOnlyThisProduct) {
  struct Case {
    const char* name;
    std::string reply;
    bool found;
  } cases[] = {
      {"ours", reply("200 OK", R"({"product":"Quorvantis","version":"v1.29.1","setup_needed":false})"), true},
      {"ours with error status", reply("401 Unauthorized", R"({"product":"Quorvantis"})"), true},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"pro\r\n13\r\nduct\":\"Quorvantis\"}\r\n0\r\n\r\n",
       true},
      {"no length, ends with the connection", "HTTP/1.0 200 OK\r\n\r\n{\"product\":\"Quorvantis\"}", true},
      {"other product", reply("200 OK", R"({"product":"Grafana"})"), false},
      {"product in other case", reply("200 OK", R"({"product":"quorvantis"})"), false},
      {"product not text", reply("200 OK", R"({"product":1})"), false},
      {"no product", reply("200 OK", R"({"name":"Quorvantis"})"), false},
      {"array", reply("200 OK", R"(["Quorvantis"])"), false},
      {"html", reply("200 OK", "<html>Quorvantis</html>"), false},
      {"empty body", reply("404 Not Found", ""), false},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"product\":\"Quorvantis\"}", false},
      {"not http", "SSH-2.0-OpenSSH_9.2\r\n", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    FakeServer s(c.reply);
    std::string got = runningConsole(s.address());
    if (c.found) {
      EXPECT_EQ(got, "http://localhost:" + std::to_string(s.port()) + "/") << c.name;
    } else {
      EXPECT_EQ(got, "") << c.name;
    }
  }
}

TEST(RunningConsole, AsksForTheStateReply) {
  FakeServer s(reply("200 OK", R"({"product":"Quorvantis"})"));
  runningConsole(s.address());
  EXPECT_TRUE(s.request().starts_with("GET /console/api/state HTTP/1.1\r\n")) << s.request();
  EXPECT_NE(s.request().find("\r\nHost: " + s.address() + "\r\n"), std::string::npos) << s.request();
}

TEST(RunningConsole, SilentServerCountsAsNone) {
  FakeServer s("", /*hold=*/true);
  EXPECT_EQ(runningConsole(s.address(), std::chrono::milliseconds(100)), "");
}

TEST(RunningConsole, RefusedOrBadAddressCountsAsNone) {
  int port;
  {
    FakeServer s("");
    port = s.port();
  }
  EXPECT_EQ(runningConsole("127.0.0.1:" + std::to_string(port)), "");
  EXPECT_EQ(runningConsole("no port here"), "");
}

}  // namespace
}  // namespace qv::desktop
