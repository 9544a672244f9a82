/*
 * Packs a pairing code into URL-safe text and unpacks it again. Encoding goes from record to JSON
 * to base64, and decoding takes the same path backwards. The payload parser judges only types and
 * ranges, filling absent members with zero or empty text; decodeCode then decides on version,
 * required fields and expiry. Failures travel up as Result values with the stage put in front.
 */
#include "protocol/code_token.h"

#include <boost/json.hpp>

#include "base/json.h"

namespace qv::sim {

namespace {

// The position of a character is its six-bit value, so the order must match sextet(), which
// computes the inverse by ranges.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  // Covers whatever is outside the alphabet, "=" included; the decoder turns it into an error with
  // the position.
  return -1;
}

// A member that must be text when present.
Result<std::string> textMember(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return std::string();
  if (!it->value().is_string()) return fail("json: member \"" + std::string(key) + "\" is not a string");
  return std::string(it->value().get_string());
}

Result<std::int64_t> intMember(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  // Absent reads as 0. A payload without "v" therefore parses, and decodeCode refuses it as
  // version 0.
  if (it == o.end() || it->value().is_null()) return 0;
  const auto& v = it->value();
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v.get_uint64());
  return fail("json: member \"" + std::string(key) + "\" is not an integer");
}

Result<PairingCode> parsePayload(std::string_view text) {
  auto v = jsonParse(text);
  if (!v) return fail(v.error());
  if (!v->is_object()) return fail("json: payload is not an object");
  const auto& o = v->get_object();
  PairingCode c;
  auto version = intMember(o, "v");
  if (!version) return fail(version.error());
  // Checked before narrowing: 4294967297 cut down to 32 bits would become 1 and pass for the
  // supported version.
  if (*version < INT32_MIN || *version > INT32_MAX) return fail("json: member \"v\" out of range");
  c.Version = static_cast<int>(*version);
  auto exp = intMember(o, "exp");
  if (!exp) return fail(exp.error());
  c.Expires = *exp;
  // Each key is paired with the field it fills, through pointers into c. Unknown members of the
  // payload are ignored.
  for (auto [key, field] : {std::pair<const char*, std::string*>{"addr", &c.Addr},
                            {"leaf_fp", &c.LeafFP},
                            {"secret", &c.Secret},
                            {"role", &c.Role},
                            {"name", &c.Name}}) {
    auto s = textMember(o, key);
    if (!s) return fail(s.error());
    *field = std::move(*s);
  }
  return c;
}

}  // namespace

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Four characters per three bytes, rounded up: 1 byte needs 2, 2 bytes need 3, 3 bytes need 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    // Cuts the 24 bits into four groups from the top down, at shifts 18, 12, 6 and 0.
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(n >> s) & 63];
  }
  std::size_t rest = bytes.size() - i;
  // One leftover byte fills two characters, with the last four bits zero: 0xFF becomes "_w".
  if (rest == 1) {
    std::uint32_t n = bytes[i] << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

Result<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int v = sextet(text[i]);
    if (v < 0) return fail("illegal base64 data at input byte " + std::to_string(i));
    // Old bits run off the top of the unsigned value. That loses nothing, since at most the lowest
    // 12 bits are still waiting to be read.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // One leftover character cannot carry a byte; leftover bits must be zero.
  if (text.size() % 4 == 1) return fail("illegal base64 data at input byte " + std::to_string(text.size() - 1));
  // "_w" decodes to 0xFF, but "_x" leaves the four bits 0001 behind and is refused, so one byte
  // string has just one accepted spelling.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return fail("illegal base64 data at input byte " + std::to_string(text.size() - 1));
  return out;
}

std::string encodeCode(const PairingCode& c) {
  json::object o;
  o["v"] = c.Version;
  o["addr"] = c.Addr;
  o["leaf_fp"] = c.LeafFP;
  o["secret"] = c.Secret;
  o["exp"] = c.Expires;
  // Empty role and name are left out; the parser reads their absence back as empty text.
  if (!c.Role.empty()) o["role"] = c.Role;
  if (!c.Name.empty()) o["name"] = c.Name;
  std::string text = jsonEncode(o);
  return base64UrlEncode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<PairingCode> decodeCode(std::string_view text, std::int64_t nowUnix) {
  auto raw = base64UrlDecode(text);
  if (!raw) return fail(Error::wrap("invalid token encoding", raw.error()));
  auto c = parsePayload(std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size()));
  if (!c) return fail(Error::wrap("invalid token payload", c.error()));
  // Judged before the fields, so a code of another version is reported as such even when its
  // fields differ too.
  if (c->Version != 1) return fail("unsupported token version " + std::to_string(c->Version));
  if (c->Addr.empty() || c->LeafFP.empty() || c->Secret.empty()) return fail("token missing required fields");
  if (c->Expires < nowUnix) return fail("token expired");
  return c;
}

}  // namespace qv::sim
