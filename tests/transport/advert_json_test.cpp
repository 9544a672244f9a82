#include <gtest/gtest.h>

#include "base/json.h"
#include "transport/advert_json.h"

namespace qv::transport {
namespace {

TEST(AdvertJson, PortsAreReadOnlyFromIntegersInRange) {
  struct Case {
    const char* json;
    int wgPort;         // when read
    const char* error;  // nullptr: read
  };
  const Case cases[] = {
      {R"({"wg_port":51820})", 51820, nullptr},
      {R"({"wg_port":0})", 0, nullptr},
      {R"({"wg_port":65535})", 65535, nullptr},
      {R"({"wg_port":null})", 0, nullptr},
      {R"({})", 0, nullptr},
      {R"({"wg_port":51820.0})", 0, "cannot read \"wg_port\" as an integer"},
      {R"({"wg_port":5.182e4})", 0, "cannot read \"wg_port\" as an integer"},
      {R"({"wg_port":1e300})", 0, "cannot read \"wg_port\" as an integer"},
      {R"({"wg_port":-1e300})", 0, "cannot read \"wg_port\" as an integer"},
      {R"({"wg_port":"51820"})", 0, "cannot read \"wg_port\" as an integer"},
      {R"({"wg_port":true})", 0, "cannot read \"wg_port\" as an integer"},
      {R"({"wg_port":-1})", 0, "cannot read \"wg_port\" as a port: -1 is not between 0 and 65535"},
      {R"({"wg_port":65536})", 0, "cannot read \"wg_port\" as a port: 65536 is not between 0 and 65535"},
      {R"({"wg_port":4294967297})", 0,
       "cannot read \"wg_port\" as a port: 4294967297 is not between 0 and 65535"},
      {R"({"wg_port":18446744073709551615})", 0,
       "cannot read \"wg_port\" as a port: 18446744073709551615 is not between 0 and 65535"},
      {R"({"wg_port":-9223372036854775808})", 0,
       "cannot read \"wg_port\" as a port: -9223372036854775808 is not between 0 and 65535"},
      {R"({"wg_port":18446744073709551616})", 0, "cannot read \"wg_port\" as an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = jsonParse(c.json);
    ASSERT_TRUE(v);
    auto a = advertFromJson(*v);
    if (c.error) {
      ASSERT_FALSE(a);
      EXPECT_EQ(a.error().text(), c.error);
    } else {
      ASSERT_TRUE(a) << a.error().text();
      EXPECT_EQ(a->WGPort, c.wgPort);
    }
  }
  auto control = advertFromJson(*jsonParse(R"({"control_port":8443.5})"));
  ASSERT_FALSE(control);
  EXPECT_EQ(control.error().text(), "cannot read \"control_port\" as an integer");
}

TEST(AdvertJson, WrittenFormReadsBackTheSame) {
  const Advert adverts[] = {
      {"wireguard", "10.77.0.1", "RUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUU=", "", 0, 0},
      {"wireguard", "10.77.0.2", "RUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUVFRUU=", "203.0.113.7:51820", 51820, 8443},
      {"tailscale", "100.64.0.1", "", "", 0, 65535},
  };
  for (const auto& a : adverts) {
    auto back = advertFromJson(advertToJson(a));
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, a);
  }
  EXPECT_EQ(advertFromJson(json::value("x")).error().text(), "cannot read the tunnel advertisement: not an object");
  EXPECT_EQ(advertFromJson(*jsonParse(R"({"mode":1})")).error().text(), "cannot read \"mode\" as a string");
}

}  // namespace
}  // namespace qv::transport
