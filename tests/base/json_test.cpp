/*
 * Pins the exact text the JSON encoder writes and how strict the parser is.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace qv {

TEST(Json, EncodesLikeBrowsersExpect) {
  // Keys must come out in insertion order, b before a.
  json::object o;
  o["b"] = "<script>&";
  o["a"] = 1;
  o["ctl"] = std::string("\x01\n", 2);
  // This is U+2028, which older JavaScript took as a line end inside a string literal, hence the
  // escape.
  o["ls"] = "\xE2\x80\xA8";
  o["arr"] = json::array{true, nullptr};
  EXPECT_EQ(jsonEncode(o),
            R"({"b":"\u003cscript\u003e\u0026","a":1,"ctl":"\u0001\n","ls":"\u2028","arr":[true,null]})");
}

TEST(Json, IndentedFormHasNoFinalLineBreak) {
  json::object o;
  o["x"] = json::array{1, 2};
  o["e"] = json::object{};
  EXPECT_EQ(jsonEncodeIndent(o), "{\n  \"x\": [\n    1,\n    2\n  ],\n  \"e\": {}\n}");
}

TEST(Json, ParseRejectsTrailingGarbage) {
  EXPECT_TRUE(jsonParse(R"( {"a":1} )"));
  EXPECT_FALSE(jsonParse(R"({"a":1} x)"));
  EXPECT_FALSE(jsonParse(""));
}

}  // namespace qv
