// The little protocol of the bulk transfers. On accept the server sends one
// byte ('!', which also times the first byte after Up); the client then sends
// a request of nine bytes: the direction and a byte count (big-endian).
//  'U' (upload): the client sends the count of bytes, the server answers one
//      byte ('.') once it has them all, so the client's clock covers the drain.
//  'D' (download): the server sends the count of bytes.
// A client may also close right after the greeting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvbench {

enum class BulkOp : char { Upload = 'U', Download = 'D' };

constexpr std::size_t kRequestSize = 9;
constexpr std::size_t kChunk = 256 * 1024;
constexpr char kGreeting = '!';
constexpr char kUploadDone = '.';

inline void encodeRequest(BulkOp op, std::uint64_t count, std::uint8_t out[kRequestSize]) {
  out[0] = static_cast<std::uint8_t>(op);
  for (int i = 0; i < 8; ++i) out[1 + i] = static_cast<std::uint8_t>(count >> (56 - 8 * i));
}

// False for an unknown direction.
inline bool decodeRequest(const std::uint8_t in[kRequestSize], BulkOp& op, std::uint64_t& count) {
  if (in[0] != 'U' && in[0] != 'D') return false;
  op = static_cast<BulkOp>(in[0]);
  count = 0;
  for (int i = 0; i < 8; ++i) count = count << 8 | in[1 + i];
  return true;
}

inline const char* arrow(BulkOp op) { return op == BulkOp::Upload ? "->" : "<-"; }

}  // namespace qvbench
