/*
 * Turns the JSON body of a test into a ViewStaging and back again. Parsing refuses unknown
 * top-level names first, then reads the five parts one after another; the first failure ends it,
 * so the caller gets either a complete record or an error text and never a half-filled one. The
 * member types of pairs, nodes and edges stand in tables of key and kind, which one template
 * walks. Members that must be present are checked separately, because the tables accept absent
 * ones.
 */
#include "models/view_staging.h"

#include <algorithm>

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

namespace {

// The JSON shapes a member can be held to. Int covers the signed 64-bit range, Unsigned runs from
// 0 to the unsigned 64-bit maximum, and Number also takes fractions.
enum class Kind { Text, Bool, Int, Unsigned, Number, IntList, Message };

struct MemberRule {
  std::string_view key;
  Kind kind;
};

// A key belongs here if its type matters when it is present; being listed does not make it
// required. Changing a kind changes both the check and the error text, which are both driven by
// it.
constexpr MemberRule kPairMembers[] = {
    {"id", Kind::Text},          {"master", Kind::Text},         {"replica", Kind::Text},
    {"reported_by", Kind::Text}, {"state", Kind::Text},          {"verdict", Kind::Text},
    {"verdict_msg", Kind::Message}, {"behind", Kind::Unsigned},  {"lag_s", Kind::Int},
    {"rtt_ms", Kind::Number},    {"io_running", Kind::Bool},     {"sql_running", Kind::Bool},
    {"last_error", Kind::Text},  {"reconnecting", Kind::Bool},   {"errant_count", Kind::Unsigned},
    {"peer_online", Kind::Bool}, {"bytes_day", Kind::Int},       {"trx_day", Kind::Int},
    {"spark", Kind::IntList},    {"peak_ts", Kind::Int},         {"peak_bytes", Kind::Int},
    {"top_db", Kind::Text},      {"open_problems", Kind::Int},   {"writes_on_hold", Kind::Bool},
    {"updated", Kind::Int},
};

constexpr MemberRule kNodeMembers[] = {
    {"name", Kind::Text},     {"role", Kind::Text},         {"version", Kind::Text},  {"mariadb", Kind::Text},
    {"timezone", Kind::Text}, {"utc_offset_s", Kind::Int},  {"online", Kind::Bool},   {"seen_by", Kind::Text},
};

constexpr MemberRule kEdgeMembers[] = {{"a", Kind::Text}, {"b", Kind::Text}, {"kind", Kind::Text}};

// Boost.JSON can hold a whole number as signed or unsigned, so both forms are tested. An unsigned
// 5 passes, while 9223372036854775808, one above INT64_MAX, does not.
bool isInt(const json::value& v) {
  return v.is_int64() || (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX));
}

bool fits(const json::value& v, Kind k) {
  switch (k) {
    case Kind::Text: return v.is_string();
    case Kind::Bool: return v.is_bool();
    case Kind::Int: return isInt(v);
    // The parser stores a small number such as 5 as signed, so testing for the unsigned form alone
    // would refuse it. 0 passes, -1 does not, and neither does 5.0, which is held as a double.
    case Kind::Unsigned: return v.is_uint64() || (v.is_int64() && v.get_int64() >= 0);
    case Kind::Number: return v.is_number();
    case Kind::IntList:
      if (!v.is_array()) return false;
      // An empty list passes; a single element such as 1.5 or null refuses the whole list.
      for (const auto& e : v.get_array())
        if (!isInt(e)) return false;
      return true;
    case Kind::Message: {
      if (!v.is_object()) return false;
      const json::value* tpl = v.get_object().if_contains("tpl");
      // Only "tpl" is looked at; other members of the record are neither checked nor removed.
      return tpl && tpl->is_string();
    }
  }
  return false;
}

const char* kindText(Kind k) {
  switch (k) {
    case Kind::Text: return "a string";
    case Kind::Bool: return "true or false";
    case Kind::Int: return "an integer";
    case Kind::Unsigned: return "an unsigned integer";
    case Kind::Number: return "a number";
    case Kind::IntList: return "a list of integers";
    case Kind::Message: return "a message record with \"tpl\"";
  }
  return "";
}

template <std::size_t N>
Result<void> checkMembers(const json::object& o, const MemberRule (&rules)[N], const std::string& where) {
  // Walks the table, not the object, so members without a rule go unnoticed and the first misfit
  // in table order is the one reported. With where "pairs[1]" and a "behind" of -1 the text is
  // "pairs[1].behind must be an unsigned integer".
  for (const auto& rule : rules) {
    const json::value* v = o.if_contains(rule.key);
    if (!v || v->is_null() || fits(*v, rule.kind)) continue;
    return fail(where + "." + std::string(rule.key) + " must be " + kindText(rule.kind));
  }
  return {};
}

// Stricter than checkMembers: null counts as missing here. An empty string still passes.
Result<void> requireText(const json::object& o, std::string_view key, const std::string& where) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_string()) return fail(where + "." + std::string(key) + " is required (a string)");
  return {};
}

Result<std::vector<std::string>> stringList(const json::object& in, std::string_view key) {
  std::vector<std::string> out;
  const json::value* v = in.if_contains(key);
  // An absent member gives an empty list, but an explicit null goes on to the next test and fails
  // as not being a list.
  if (!v) return out;
  if (!v->is_array()) return fail(std::string(key) + " must be a list of strings");
  for (const auto& item : v->get_array()) {
    if (!item.is_string()) return fail(std::string(key) + " must be a list of strings");
    out.emplace_back(item.get_string());
  }
  return out;
}

// A list of objects, each checked by check(object, "key[i]").
template <class Check>
Result<json::array> objectList(const json::object& in, std::string_view key, Check check) {
  const json::value* v = in.if_contains(key);
  // Absent and [] both come back as an empty array, so a caller that needs to tell them apart has
  // to ask the input object itself.
  if (!v) return json::array();
  if (!v->is_array()) return fail(std::string(key) + " must be a list of objects");
  json::array out;
  std::size_t i = 0;
  for (const auto& item : v->get_array()) {
    // The index counts from 0 and moves on with each item, so the text names the position in the
    // list as sent.
    std::string where = std::string(key) + "[" + std::to_string(i++) + "]";
    if (!item.is_object()) return fail(where + " must be an object");
    if (auto r = check(item.get_object(), where); !r) return fail(r.error());
    // The item is copied whole, including members that no rule covers.
    out.push_back(item);
  }
  return out;
}

json::array toArray(const std::vector<std::string>& v) {
  json::array a;
  for (const auto& s : v) a.push_back(json::string(s));
  return a;
}

}  // namespace

Result<void> checkPairMembers(const json::object& p, const std::string& where) {
  return checkMembers(p, kPairMembers, where);
}

Result<ViewStaging> viewStagingFromJson(const json::object& in) {
  static constexpr std::string_view known[] = {"errors", "offline", "pairs", "nodes", "edges"};
  // A misspelled name such as "node" is refused here; otherwise it would be ignored and the test
  // would stage nothing without noticing.
  for (const auto& kv : in)
    if (std::find(std::begin(known), std::end(known), kv.key()) == std::end(known))
      return fail("unknown member \"" + std::string(kv.key()) + "\"");
  ViewStaging s;
  auto errors = stringList(in, "errors");
  if (!errors) return fail(errors.error());
  s.errors = std::move(*errors);
  auto offline = stringList(in, "offline");
  if (!offline) return fail(offline.error());
  s.offline = std::move(*offline);

  auto pairs = objectList(in, "pairs", [](const json::object& p, const std::string& where) -> Result<void> {
    // These two come before the type check because that one lets an absent or null member pass.
    if (auto r = requireText(p, "master", where); !r) return r;
    if (auto r = requireText(p, "replica", where); !r) return r;
    return checkPairMembers(p, where);
  });
  if (!pairs) return fail(pairs.error());
  // Keeps "no pairs given" apart from an empty list: without the member the optional stays unset,
  // while "pairs": [] sets it to a list of none.
  if (in.contains("pairs")) s.pairs = std::move(*pairs);

  auto nodes = objectList(in, "nodes", [](const json::object& n, const std::string& where) -> Result<void> {
    if (auto r = requireText(n, "name", where); !r) return r;
    return checkMembers(n, kNodeMembers, where);
  });
  if (!nodes) return fail(nodes.error());
  s.nodes = std::move(*nodes);

  auto edges = objectList(in, "edges", [](const json::object& e, const std::string& where) -> Result<void> {
    if (auto r = requireText(e, "a", where); !r) return r;
    if (auto r = requireText(e, "b", where); !r) return r;
    return checkMembers(e, kEdgeMembers, where);
  });
  if (!edges) return fail(edges.error());
  s.edges = std::move(*edges);
  return s;
}

json::object viewStagingToJson(const ViewStaging& s) {
  json::object o;
  o["errors"] = toArray(s.errors);
  o["offline"] = toArray(s.offline);
  // Left out when unset, so that reading the output back gives an unset optional again and not an
  // empty list. The other four members are written even when empty.
  if (s.pairs) o["pairs"] = *s.pairs;
  o["nodes"] = s.nodes;
  o["edges"] = s.edges;
  return o;
}

}  // namespace qv::sim
