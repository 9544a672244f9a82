/*
 * Checks how a message record, a template with an optional plural form and named arguments, turns
 * into text and into JSON and back. Records come from make, which takes a template and alternating
 * keys and values, or from rec where a plural form is needed too. An argument may itself be a
 * record, so rendering and both JSON directions are also tried on nested ones.
 */
#include "msg/msg.h"

#include <gtest/gtest.h>

namespace qv::msg {
namespace {

M rec(std::string tpl, std::string other, json::object args) {
  M m;
  m.Tpl = std::move(tpl);
  m.Other = std::move(other);
  m.Args = std::move(args);
  return m;
}

TEST(Msg, StringRendersTemplateAndPlural) {
  // The argument named n alone picks the form, and only when a plural form is given: 1, 1.0 and
  // the text 1 take the singular, while 0, 2 or a missing n take the plural. Placeholders are
  // filled in one pass, so with a = "{b}" and b = "x" the template "{a} {b}" gives "{b} x", not "x
  // x".
  struct Case {
    std::string what;
    M m;
    std::string want;
  } cases[] = {
      {"no args leaves the template", rec("The tunnel between them is up", "", {}), "The tunnel between them is up"},
      {"two names", make("{a} connected to {b} and they exchanged keys", "a", "db1", "b", "db2"),
       "db1 connected to db2 and they exchanged keys"},
      {"a placeholder used twice", make("{a} and {a}", "a", "x"), "x and x"},
      {"unknown placeholder stays", make("{a} and {c}", "a", "x"), "x and {c}"},
      {"n of 1 takes the singular", rec("{n} server", "{n} servers", pairs("n", 1)), "1 server"},
      {"n of 0 takes the plural", rec("{n} server", "{n} servers", pairs("n", 0)), "0 servers"},
      {"n of 2 takes the plural", rec("{n} server", "{n} servers", pairs("n", 2)), "2 servers"},
      {"n of 1.0 prints as 1", rec("{n} server", "{n} servers", pairs("n", 1.0)), "1 server"},
      {"n as the text 1", rec("{n} server", "{n} servers", pairs("n", "1")), "1 server"},
      {"no n with a plural form takes the plural", rec("one", "many", pairs("m", 1)), "many"},
      {"no plural form keeps the template", rec("{n} server", "", pairs("n", 5)), "5 server"},
      {"numbers, booleans and null print plainly",
       make("{i} {u} {d} {t} {z}", "i", -3, "u", std::uint64_t(18446744073709551615ull), "d", 2.5, "t", true, "z",
            nullptr),
       "-3 18446744073709551615 2.5 true <nil>"},
      {"large and small doubles in exponent form", make("{a} {b} {c}", "a", 1e6, "b", 123456.0, "c", 0.00001),
       "1e+06 123456 1e-05"},
      {"a value's text is not searched again", make("{a} {b}", "a", "{b}", "b", "x"), "{b} x"},
      {"the longest key wins", make("{ab}", "a", "1", "ab", "2"), "2"},
      {"an unterminated brace at the end", make("x {a", "a", "1"), "x {a"},
      {"a nested record is rendered",
       make("{a} says {what}", "a", "db1", "what", rec("{n} pair", "{n} pairs", pairs("n", 3))), "db1 says 3 pairs"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.m.String(), c.want) << c.what;
}

TEST(Msg, DeepNestingIsBounded) {
  M m = make("end");
  // Each round makes the previous record the argument of a new one, which ends 100 levels deep.
  // Rendering must give up on the way and leave a raw placeholder, yet still have filled in the
  // outer levels.
  for (int i = 0; i < 100; ++i) m = make("<{x}>", "x", m);
  std::string s = m.String();
  EXPECT_NE(s.find("<{x}>"), std::string::npos);  // rendering stopped somewhere deep
  EXPECT_EQ(s.rfind("<<<", 0), 0u);
}

TEST(Msg, PairsBuildsArgs) {
  struct Case {
    std::string what;
    // Items are read two at a time as key and value, so a lone last item has no value and is left
    // out.
    std::vector<json::value> kv;
    json::object want;
  } cases[] = {
      {"empty", {}, {}},
      {"a single item gives no table", {"a"}, {}},
      {"two items", {"a", "db1"}, {{"a", "db1"}}},
      {"an odd last item is dropped", {"a", "db1", "b"}, {{"a", "db1"}}},
      {"a key that is not text is printed", {7, "x"}, {{"7", "x"}}},
      {"a later key replaces an earlier one", {"a", 1, "a", 2}, {{"a", 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pairs(c.kv), c.want) << c.what;
}

TEST(Msg, JsonFormLeavesOutEmptyMembers) {
  // Comparing the encoded text also fixes the order of the members: tpl, other, args.
  EXPECT_EQ(jsonEncode(toJson(make("The tunnel between them is up"))), R"({"tpl":"The tunnel between them is up"})");
  EXPECT_EQ(jsonEncode(toJson(rec("{n} pair", "{n} pairs", pairs("n", 2)))),
            R"({"tpl":"{n} pair","other":"{n} pairs","args":{"n":2}})");
  EXPECT_EQ(jsonEncode(toJson(make("{a}", "a", make("{b}", "b", "x")))),
            R"({"tpl":"{a}","args":{"a":{"tpl":"{b}","args":{"b":"x"}}}})");
}

TEST(Msg, FromJsonReadsRecords) {
  M m = rec("{n} pair", "{n} pairs", pairs("n", 2, "who", make("{a}", "a", "db1")));
  auto back = fromJson(toJson(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);

  struct Case {
    std::string text;
    // A record needs a tpl that is text, even empty text. The other two members may be missing or
    // null, but a wrong type in either refuses the whole record.
    bool ok;
  } cases[] = {
      {R"({"tpl":"x"})", true},
      {R"({"tpl":"x","other":null,"args":null})", true},
      {R"({"tpl":""})", true},
      {R"({"other":"x"})", false},
      {R"({"tpl":1})", false},
      {R"({"tpl":"x","other":2})", false},
      {R"({"tpl":"x","args":[1]})", false},
      {R"(["tpl"])", false},
      {R"("tpl")", false},
  };
  for (const auto& c : cases) {
    auto v = jsonParse(c.text);
    // A typo in the table's JSON stops the test here instead of counting as a refused record.
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(fromJson(*v).has_value(), c.ok) << c.text;
  }
}

TEST(Msg, ObjectThatIsNotARecordPrintsAsJson) {
  // The object has no tpl, so it cannot be read as a nested record.
  M m = make("{a}", "a", json::value(json::object{{"x", 1}}));
  EXPECT_EQ(m.String(), R"({"x":1})");
}

}  // namespace
}  // namespace qv::msg
