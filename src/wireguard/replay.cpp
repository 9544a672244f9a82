/*
 * Keeps one bit per recent counter in a ring of 64-bit blocks, clearing blocks as the highest
 * counter moves forward.
 */
#include "wireguard/replay.h"

namespace qv::wg {

bool ReplayWindow::wouldAccept(uint64_t counter, uint64_t limit) const {
  if (counter >= limit) return false;
  // The limit check above means that counter + 1 cannot wrap to 0.
  uint64_t next = counter + 1;
  if (next > last_) return true;
  if (last_ - next >= kWindowSize) return false;
  uint64_t block = (counter / kBlockBits) % kBlocks;
  uint64_t bit = uint64_t(1) << (counter % kBlockBits);
  return (ring_[block] & bit) == 0;
}

bool ReplayWindow::accept(uint64_t counter, uint64_t limit) {
  if (!wouldAccept(counter, limit)) return false;
  uint64_t next = counter + 1;
  if (next > last_) {
    // Clear the blocks the window slides over.
    uint64_t curBlock = last_ == 0 ? 0 : (last_ - 1) / kBlockBits;
    uint64_t newBlock = counter / kBlockBits;
    uint64_t diff = newBlock - curBlock;
    if (last_ == 0) diff = kBlocks;
    if (diff > kBlocks) diff = kBlocks;
    // Stale bits would make new counters look like replays: moving from counter 63 to 130 goes
    // from block 0 to 2 and clears blocks 1 and 2.
    for (uint64_t i = 1; i <= diff; ++i) ring_[(curBlock + i) % kBlocks] = 0;
    if (last_ == 0) ring_[newBlock % kBlocks] = 0;
    last_ = next;
  }
  ring_[(counter / kBlockBits) % kBlocks] |= uint64_t(1) << (counter % kBlockBits);
  return true;
}

void ReplayWindow::reset() {
  last_ = 0;
  ring_.fill(0);
}

}  // namespace qv::wg
