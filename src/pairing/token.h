// Pairing codes: unpadded URL-safe base64 of a small JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qv::pairing {

struct Token {
  int Version = 0;
  std::string Addr;
  std::string LeafFP;
  std::string Secret;
  std::int64_t Expires = 0;  // Unix seconds; valid while now <= Expires
  std::string Role;
  std::string Name;
};

// Decodes and checks a code against the current Unix second nowUnix.
Result<Token> DecodeToken(std::string_view code, std::int64_t nowUnix);
Result<Token> DecodeToken(std::string_view code);

// The code's text form (for agents and tests).
std::string EncodeToken(const Token& t);

// Strict unpadded URL-safe base64 ("-" and "_", no "=").
Result<std::string> decodeBase64URL(std::string_view in);
std::string encodeBase64URL(std::string_view in);

}  // namespace qv::pairing
