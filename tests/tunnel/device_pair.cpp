/*
 * Sets up two WireGuard devices that are each other's only peer, and queues what the far one
 * decrypts. The far device's packet handler fills inbox_ under mu_ and signals cv_; waitFar
 * searches the same queue from the test's thread.
 */
#include "device_pair.h"

#include <gtest/gtest.h>

namespace qvtest {

using qv::transport::GeneratePrivateKey;

DevicePair::DevicePair(std::string ourIPArg, std::string farIPArg)
    : ours(std::make_shared<qv::wg::Device>()),
      far(std::make_unique<qv::wg::Device>()),
      ourIP(std::move(ourIPArg)),
      farIP(std::move(farIPArg)) {
  auto ourKey = *GeneratePrivateKey();
  auto farKey = *GeneratePrivateKey();
  far->setPacketHandler([this](std::span<const std::uint8_t> p) {
    std::lock_guard lk(mu_);
    inbox_.emplace_back(p.begin(), p.end());
    cv_.notify_all();
  });
  EXPECT_FALSE(ours->ipcSet("private_key=" + ourKey.HexString() + "\nlisten_port=0\n"));
  EXPECT_FALSE(far->ipcSet("private_key=" + farKey.HexString() + "\nlisten_port=0\n"));
  EXPECT_FALSE(ours->up());
  EXPECT_FALSE(far->up());
  // Port 0 lets the system choose, so the peers can be set up only after both devices are up and
  // listenPort() gives the real ports.
  EXPECT_FALSE(ours->ipcSet("public_key=" + farKey.PublicKey().HexString() + "\nallowed_ip=" + farIP +
                            "/32\nendpoint=127.0.0.1:" + std::to_string(far->listenPort()) + "\n"));
  EXPECT_FALSE(far->ipcSet("public_key=" + ourKey.PublicKey().HexString() + "\nallowed_ip=" + ourIP +
                           "/32\nendpoint=127.0.0.1:" + std::to_string(ours->listenPort()) + "\n"));
}

DevicePair::~DevicePair() {
  // Members are destroyed after this body, inbox_ before far, so the device is closed while the
  // queue its handler writes to still exists.
  far->close();
  ours->close();
}

std::optional<std::vector<std::uint8_t>> DevicePair::waitFar(
    const std::function<bool(std::span<const std::uint8_t>)>& pred, std::chrono::milliseconds limit) {
  std::unique_lock lk(mu_);
  std::optional<std::vector<std::uint8_t>> found;
  // The whole queue is searched at every wake-up, so packets that arrived before the call count
  // and those that do not match stay for later calls. pred runs with mu_ held and must not call
  // waitFar.
  cv_.wait_for(lk, limit, [&] {
    for (auto it = inbox_.begin(); it != inbox_.end(); ++it)
      if (pred(*it)) {
        found = std::move(*it);
        inbox_.erase(it);
        return true;
      }
    return false;
  });
  return found;
}

}  // namespace qvtest
