/*
 * Converts pairing tokens between a struct and a compact text form. Decoding runs from base64 to
 * JSON to typed fields, then checks version, required fields and expiry, and stops at the first
 * stage that fails. Encoding runs the other way and validates nothing.
 */
#include "pairing/token.h"

#include <chrono>

#include "base/json.h"

namespace qv::pairing {

namespace {
int b64val(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// A missing or null key succeeds and keeps the default in out; DecodeToken relies on its later
// checks to catch a version left at 0. Non-integer values and unsigned ones above INT64_MAX are
// refused, so the cast cannot wrap.
bool readInt(const json::object& o, std::string_view key, std::int64_t& out, Error& err) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return true;
  const auto& v = it->value();
  if (v.is_int64()) {
    out = v.get_int64();
  } else if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    out = static_cast<std::int64_t>(v.get_uint64());
  } else {
    err = Error::make("\"" + std::string(key) + "\" is not an integer");
    return false;
  }
  return true;
}

bool readText(const json::object& o, std::string_view key, std::string& out, Error& err) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return true;
  if (!it->value().is_string()) {
    err = Error::make("\"" + std::string(key) + "\" is not a string");
    return false;
  }
  out = std::string(it->value().get_string());
  return true;
}
}  // namespace

Result<std::string> decodeBase64URL(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    int v = b64val(in[i]);
    if (v < 0) return fail("illegal base64 data at input byte " + std::to_string(i));
    // At most 12 bits of acc are pending at once, so older bits shifted off the top do no harm.
    // For "aGk" the values are 26, 6 and 36: after two symbols acc is 1670 and 1670 >> 4 gives 104
    // ('h'); the third yields 105 ('i') and leaves 2 bits unused.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // One symbol beyond a full group of four carries 6 bits, too few for a byte.
  if (in.size() % 4 == 1) return fail("illegal base64 data at input byte " + std::to_string(in.size() - 1));
  return out;
}

std::string encodeBase64URL(std::string_view in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : in) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += abc[(acc >> bits) & 63];
    }
  }
  // Pads the last bits with zeros on the right. "hi" has 4 bits left, value 9, and 9 << 2 is 36,
  // which is 'k'.
  if (bits > 0) out += abc[(acc << (6 - bits)) & 63];
  return out;
}

Result<Token> DecodeToken(std::string_view code, std::int64_t nowUnix) {
  auto raw = decodeBase64URL(code);
  if (!raw) return fail(Error::wrap("invalid token encoding", raw.error()));
  auto v = jsonParse(*raw);
  if (!v) return fail(Error::wrap("invalid token payload", v.error()));
  if (!v->is_object()) return fail(Error::wrap("invalid token payload", Error::make("not a JSON object")));
  const auto& o = v->get_object();
  Token t;
  std::int64_t version = 0;
  Error err;
  if (!readInt(o, "v", version, err) || !readText(o, "addr", t.Addr, err) || !readText(o, "leaf_fp", t.LeafFP, err) ||
      !readText(o, "secret", t.Secret, err) || !readInt(o, "exp", t.Expires, err) ||
      !readText(o, "role", t.Role, err) || !readText(o, "name", t.Name, err))
    return fail(Error::wrap("invalid token payload", err));
  if (version != 1) return fail("unsupported token version " + std::to_string(version));
  t.Version = 1;
  if (t.Addr.empty() || t.LeafFP.empty() || t.Secret.empty()) return fail("token missing required fields");
  // A code without "exp" keeps 0 here and so counts as expired at any present-day time.
  if (t.Expires < nowUnix) return fail("token expired");
  return t;
}

Result<Token> DecodeToken(std::string_view code) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return DecodeToken(code, now.count());
}

std::string EncodeToken(const Token& t) {
  json::object o;
  o["v"] = t.Version;
  o["addr"] = t.Addr;
  o["leaf_fp"] = t.LeafFP;
  o["secret"] = t.Secret;
  o["exp"] = t.Expires;
  // Leaving out empty texts loses nothing, as decoding reads a missing key back as empty.
  if (!t.Role.empty()) o["role"] = t.Role;
  if (!t.Name.empty()) o["name"] = t.Name;
  return encodeBase64URL(jsonEncode(o));
}

}  // namespace qv::pairing
