/*
 * Writes JSON with its own recursive encoder and leaves parsing to Boost.JSON. The compact and
 * indented forms share that encoder and differ only in the indent string, where an empty one means
 * no line breaks. Strings are escaped so that the output can also stand inside HTML or JavaScript.
 */
#include "base/json.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

void encodeString(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because bytes from 0x80 up could be negative as plain char and would then pass the
    // test for control characters below.
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8/A9) break JavaScript string literals.
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two remaining bytes of the sequence; the loop's own step passes the first.
      i += 2;
      continue;
    }
    // Other bytes, UTF-8 sequences included, are copied unchanged and not validated.
    out += static_cast<char>(c);
  }
  out += '"';
}

// depth is the level of the container being written: its items go one level deeper and its closing
// bracket returns to depth.
void encode(std::string& out, const json::value& v, std::string_view indent, int depth) {
  auto newline = [&](int d) {
    if (indent.empty()) return;
    out += '\n';
    for (int i = 0; i < d; ++i) out += indent;
  };
  switch (v.kind()) {
    case json::kind::null: out += "null"; break;
    case json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case json::kind::int64: out += std::to_string(v.get_int64()); break;
    case json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case json::kind::double_: {
      // Shortest form that reads back the same ("1.5", not "1.5E0"); JSON
      // has no NaN or infinity, so those become null.
      double d = v.get_double();
      if (!std::isfinite(d)) {
        out += "null";
        break;
      }
      char buf[64];
      // A whole number loses its fraction: 2.0 is written as "2" and parses back as an integer.
      // The shortest form of a double fits well within 64 bytes.
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, res.ptr);
      break;
    }
    case json::kind::string: encodeString(out, v.get_string()); break;
    case json::kind::array: {
      const auto& a = v.get_array();
      out += '[';
      bool first = true;
      for (const auto& e : a) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        encode(out, e, indent, depth + 1);
      }
      // Skipped for an empty array, which therefore stays "[]" in the indented form too.
      if (!a.empty()) newline(depth);
      out += ']';
      break;
    }
    case json::kind::object: {
      const auto& o = v.get_object();
      out += '{';
      bool first = true;
      for (const auto& kv : o) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        encodeString(out, kv.key());
        out += indent.empty() ? ":" : ": ";
        encode(out, kv.value(), indent, depth + 1);
      }
      if (!o.empty()) newline(depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string jsonEncode(const json::value& v) {
  std::string out;
  encode(out, v, "", 0);
  return out;
}

std::string jsonEncodeIndent(const json::value& v, std::string_view indent) {
  std::string out;
  encode(out, v, indent, 0);
  return out;
}

// The text must be one complete JSON value; anything but whitespace after it is an error.
Result<json::value> jsonParse(std::string_view text) {
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec) return fail(ec.message());
  return v;
}

// A missing key and a value of another type both give nullopt, so callers cannot tell them apart;
// an empty string is still a value.
std::optional<std::string> jsonString(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_string()) return std::nullopt;
  return std::string(it->value().get_string());
}

}  // namespace qv
