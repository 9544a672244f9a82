// Standard base64 (RFC 4648 alphabet with "=" padding), as keys are written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qv::transport {

std::string base64Encode(std::span<const uint8_t> bytes);

// Strict about the alphabet and the padding; line breaks ("\r", "\n") in
// the text are skipped. Error: "illegal base64 data at input byte %d".
Result<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace qv::transport
