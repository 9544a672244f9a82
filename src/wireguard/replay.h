// Sliding window of received transport counters (bitmap ring in the manner of
// RFC 6479): accepts each counter at most once and refuses counters that fell
// behind the window.
#pragma once

#include <array>
#include <cstdint>

namespace qv::wg {

class ReplayWindow {
 public:
  static constexpr uint64_t kBlockBits = 64;
  static constexpr uint64_t kBlocks = 64;  // a power of two
  // One block of the ring is always being recycled, so it does not count.
  static constexpr uint64_t kWindowSize = (kBlocks - 1) * kBlockBits;  // 4032

  // Whether the counter could be accepted, without recording it; used before
  // spending work on decryption.
  bool wouldAccept(uint64_t counter, uint64_t limit) const;
  // Records the counter; false when it is a replay, too old, or at/over limit.
  bool accept(uint64_t counter, uint64_t limit);
  void reset();

 private:
  uint64_t last_ = 0;  // highest counter seen + 1 (0: none yet)
  std::array<uint64_t, kBlocks> ring_{};
};

}  // namespace qv::wg
