/*
 * Turns the text of a device configuration into a DeviceConfig in one pass, or into an error
 * naming the first bad line. The parser cuts off one line at a time, splits it at the first '=',
 * and hands the value to a small converter that returns nothing on malformed input. A pointer to
 * the current peer is the only state between lines: while it is null, device settings are
 * accepted, and afterwards only peer settings are.
 */
#include "wireguard/config.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace qv::wg {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The whole text has to be one decimal number, so "80x", "-1", "65536" and the empty string all
// give nothing, while "0080" gives 80.
std::optional<uint16_t> parseU16(std::string_view v) {
  unsigned n = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc{} || ptr != v.data() + v.size() || n > 65535) return std::nullopt;
  return static_cast<uint16_t>(n);
}

// Escaping keeps an error message on one line of printable ASCII whatever the input held: a tab
// becomes \x09. Input beyond 80 bytes is cut and marked with "...".
std::string quoted(std::string_view v) {
  std::string out = "\"";
  for (unsigned char c : v.substr(0, 80)) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7F) { char b[8]; std::snprintf(b, sizeof b, "\\x%02x", c); out += b; }
    else out += static_cast<char>(c);
  }
  return out + (v.size() > 80 ? "...\"" : "\"");
}

}  // namespace

namespace {
// Needs exactly two digits per output byte: "a5" gives 10 << 4 | 5 = 165. On a bad digit the bytes
// before it are already written, so callers drop the buffer on false.
bool parseHexInto(std::string_view text, MutBytes out) {
  if (text.size() != 2 * out.size()) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}
}  // namespace

std::optional<std::array<uint8_t, 32>> parseHexKey(std::string_view text) {
  std::optional<std::array<uint8_t, 32>> out(std::in_place);
  if (!parseHexInto(text, *out)) return std::nullopt;
  return out;
}

std::optional<Secret32> parseHexSecret(std::string_view text) {
  std::optional<Secret32> out(std::in_place);
  if (!parseHexInto(text, *out)) return std::nullopt;  // the partial key is wiped with the holder
  return out;
}

Result<DeviceConfig> parseSetConfig(std::string_view text) {
  DeviceConfig cfg;
  PeerConfig* peer = nullptr;
  size_t lineNo = 0;
  while (!text.empty()) {
    // Counted before the blank-line test, so numbers in errors match the text as given.
    ++lineNo;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty()) continue;

    auto bad = [&](std::string_view what) {
      return fail("line " + std::to_string(lineNo) + ": " + std::string(what));
    };
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return bad("expected name=value, got " + quoted(line));
    std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);

    if (name == "private_key" || name == "listen_port") {
      if (peer) return bad(std::string(name) + " after a peer section");
      if (name == "private_key") {
        auto key = parseHexSecret(value);
        if (!key) return bad("private_key must be 64 hexadecimal digits");
        // A repeated private_key or listen_port replaces the earlier value.
        cfg.privateKey = std::move(key);
      } else {
        auto port = parseU16(value);
        if (!port) return bad("invalid listen_port " + quoted(value));
        cfg.listenPort = port;
      }
      continue;
    }
    if (name == "public_key") {
      auto key = parseHexKey(value);
      if (!key) return bad("public_key must be 64 hexadecimal digits");
      // The pointer stays valid only until the next emplace_back, which may move the vector's
      // elements; that same statement then replaces it. A repeated key starts a second entry and
      // is not merged.
      peer = &cfg.peers.emplace_back();
      peer->publicKey = *key;
      continue;
    }
    // This list lets the last else below stand for preshared_key alone. A new name needs both an
    // entry here and its own branch before that else.
    if (name != "remove" && name != "replace_allowed_ips" && name != "allowed_ip" && name != "endpoint" &&
        name != "persistent_keepalive_interval" && name != "preshared_key")
      return bad("unknown name " + quoted(name));
    if (!peer) return bad(std::string(name) + " outside a peer section");

    if (name == "remove" || name == "replace_allowed_ips") {
      if (value != "true") return bad(std::string(name) + " must be true, got " + quoted(value));
      (name == "remove" ? peer->remove : peer->replaceAllowedIps) = true;
    } else if (name == "allowed_ip") {
      auto prefix = IpPrefix::parse(value);
      if (!prefix) return bad("invalid allowed_ip " + quoted(value));
      peer->allowedIps.push_back(*prefix);
    } else if (name == "endpoint") {
      auto ep = Endpoint::parse(value);
      if (!ep) return bad("invalid endpoint " + quoted(value) + " (want ip:port or [ipv6]:port)");
      peer->endpoint = ep;
    } else if (name == "persistent_keepalive_interval") {
      auto secs = parseU16(value);
      if (!secs) return bad("invalid persistent_keepalive_interval " + quoted(value));
      peer->persistentKeepalive = secs;
    } else {  // preshared_key
      auto key = parseHexSecret(value);
      if (!key) return bad("preshared_key must be 64 hexadecimal digits");
      peer->presharedKey = std::move(key);
    }
  }
  return cfg;
}

}  // namespace qv::wg
