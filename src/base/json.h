// JSON helpers over Boost.JSON. Encoding follows the conventions browsers and
// other JSON producers expect of us: "<", ">" and "&" are escaped as \u003c,
// \u003e, \u0026, as are U+2028 and U+2029; objects keep insertion order.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qv {

namespace json = boost::json;

std::string jsonEncode(const json::value& v);
// Indented form ("  " per level), without a final line break.
std::string jsonEncodeIndent(const json::value& v, std::string_view indent = "  ");

// Parses exactly one JSON value (white space around it allowed).
Result<json::value> jsonParse(std::string_view text);

// Members of an object, typed; empty when absent or of another type.
std::optional<std::string> jsonString(const json::object& o, std::string_view key);

}  // namespace qv
