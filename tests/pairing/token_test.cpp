#include "pairing/token.h"

#include <gtest/gtest.h>

namespace qv::pairing {

namespace {
std::string code(const std::string& json) { return encodeBase64URL(json); }
}  // namespace

TEST(Token, DecodeChecksInOrder) {
  const std::int64_t now = 1'800'000'000;
  std::string good = R"({"v":1,"addr":"192.0.2.7:9443","leaf_fp":"AB:CD","secret":"s3","exp":1800000000,"role":"console","name":"db1","extra":true})";
  struct Case {
    std::string code;
    std::string err;  // empty: decodes
  } cases[] = {
      {code(good), ""},
      {code(good) + "=", "invalid token encoding: illegal base64 data at input byte " + std::to_string(code(good).size())},
      {"ab+c", "invalid token encoding: illegal base64 data at input byte 2"},
      {"ab/c", "invalid token encoding: illegal base64 data at input byte 2"},
      {code("[1,2]"), "invalid token payload: not a JSON object"},
      {code("{nope"), ""},  // checked below: a payload error
      {code(R"({"addr":"a:1","leaf_fp":"x","secret":"y","exp":1800000000})"), "unsupported token version 0"},
      {code(R"({"v":2,"addr":"a:1","leaf_fp":"x","secret":"y","exp":1800000000})"), "unsupported token version 2"},
      {code(R"({"v":1,"addr":"a:1","leaf_fp":"x","secret":"","exp":1})"), "token missing required fields"},
      {code(R"({"v":1,"addr":"a:1","leaf_fp":"x","secret":"y","exp":1799999999})"), "token expired"},
      {code(R"({"v":1,"addr":"a:1","leaf_fp":"x","secret":"y","exp":"soon"})"), "invalid token payload: \"exp\" is not an integer"},
  };
  for (const auto& c : cases) {
    auto t = DecodeToken(c.code, now);
    if (c.code == code("{nope")) {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error().text().rfind("invalid token payload: ", 0), 0u);
      continue;
    }
    if (c.err.empty()) {
      ASSERT_TRUE(t) << t.error().text();
      EXPECT_EQ(t->Addr, "192.0.2.7:9443");
      EXPECT_EQ(t->Role, "console");
      EXPECT_EQ(t->Name, "db1");
    } else {
      ASSERT_FALSE(t) << c.code;
      EXPECT_EQ(t.error().text(), c.err);
    }
  }
}

TEST(Token, EncodeRoundTrip) {
  const Token cases[] = {
      {1, "[fd00::5]:9443", "AA:BB", "secret", 42, "", "db 2"},
      {1, "192.0.2.7:9443", "00:11:22", "s3cr3t/+=", 4102444800, "console", "zażółć"},
  };
  for (const Token& t : cases) {
    std::string code = EncodeToken(t);
    auto back = DecodeToken(code, 42);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->Version, t.Version) << code;
    EXPECT_EQ(back->Addr, t.Addr) << code;
    EXPECT_EQ(back->LeafFP, t.LeafFP) << code;
    EXPECT_EQ(back->Secret, t.Secret) << code;
    EXPECT_EQ(back->Expires, t.Expires) << code;
    EXPECT_EQ(back->Role, t.Role) << code;
    EXPECT_EQ(back->Name, t.Name) << code;
    EXPECT_EQ(code.find_first_of("=+/"), std::string::npos) << "unpadded URL-safe base64";
  }
}

}  // namespace qv::pairing
