// Two WireGuard devices on loopback that know each other: `ours` (shared, to
// be joined to a stack) at ourIP and `far` at farIP, whose decrypted packets
// the test collects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transport/keys.h"
#include "wireguard/device.h"

namespace qvtest {

class DevicePair {
 public:
  DevicePair(std::string ourIP, std::string farIP);
  ~DevicePair();

  std::shared_ptr<qv::wg::Device> ours;
  std::unique_ptr<qv::wg::Device> far;
  std::string ourIP, farIP;

  // Waits until a packet the far side received satisfies pred (then removes
  // and returns it), or the limit passes.
  std::optional<std::vector<std::uint8_t>> waitFar(const std::function<bool(std::span<const std::uint8_t>)>& pred,
                                                   std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::vector<std::uint8_t>> inbox_;
};

}  // namespace qvtest
