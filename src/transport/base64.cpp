/*
 * Converts bytes to padded base64 text and back, in groups of three bytes and four symbols. The
 * decoder gathers six bits per symbol in an accumulator, emits three bytes whenever four symbols
 * are in, and handles a shorter last group once it meets "=". Errors carry the input position,
 * counted with the skipped line breaks.
 */
#include "transport/base64.h"

namespace qv::transport {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Error illegalAt(size_t pos) { return Error::make("illegal base64 data at input byte " + std::to_string(pos)); }

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string base64Encode(std::span<const uint8_t> in) {
  std::string out;
  // Rounds up to whole groups: 32 bytes give 34 / 3 * 4 = 44 characters.
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    // v has at most 24 bits, so this top index is below 64 without a mask.
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left over gives two symbols and "==", two bytes give three symbols and "=".
  if (size_t rest = in.size() - i) {
    uint32_t v = uint32_t{in[i]} << 16;
    if (rest == 2) v |= uint32_t{in[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::vector<uint8_t>> base64Decode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int n = 0;            // symbols in the current quantum
  size_t quantumAt = 0;  // input position where the current quantum began
  size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (isLineBreak(c)) continue;
    if (c == '=') break;
    int v = valueOf(c);
    if (v < 0) return fail(illegalAt(i));
    if (n == 0) quantumAt = i;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++n == 4) {
      out.push_back(static_cast<uint8_t>(acc >> 16));
      out.push_back(static_cast<uint8_t>(acc >> 8));
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      n = 0;
    }
  }
  if (i == text.size()) {
    // Reports where the unfinished group began, not the end: "TWFuTQ" fails at byte 4.
    if (n != 0) return fail(illegalAt(quantumAt));  // a quantum cut short without padding
    return out;
  }
  // Padding: allowed only after two or three symbols, filling the quantum.
  if (n < 2) return fail(illegalAt(i));
  int pads = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (isLineBreak(c)) continue;
    // Once padding has begun, only "=" and line breaks may follow, and no more "=" than the group
    // needs: "TQ===" fails at byte 4.
    if (c != '=' || n + pads == 4) return fail(illegalAt(i));
    ++pads;
  }
  if (n + pads != 4) return fail(illegalAt(text.size()));
  if (n == 2) {
    // Two symbols carry 12 bits, of which the upper 8 are the byte: "TQ==" has 19 and 16, so acc
    // is 1232 and 1232 >> 4 is 77, "M".
    out.push_back(static_cast<uint8_t>(acc >> 4));
  } else {
    // Three symbols carry 18 bits, of which the upper 16 are the two bytes.
    out.push_back(static_cast<uint8_t>(acc >> 10));
    out.push_back(static_cast<uint8_t>(acc >> 2));
  }
  return out;
}

}  // namespace qv::transport
