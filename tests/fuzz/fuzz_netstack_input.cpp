// Feeds arbitrary bytes to the userspace network stack as packets from the
// tunnel. One stack lives for the whole run, with a listening port so that
// TCP segments reach connection handling and not only the IP layer. Packets
// are processed on lwIP's thread; a crash there ends the run like any other.
// Links with qv_netstack.
#include <cstddef>
#include <cstdint>
#include <span>

#include "netstack/net_stack.h"

namespace {

struct Fixture {
  std::shared_ptr<qv::NetStack> stack;
  qv::TcpListener listener;
  Fixture() {
    qv::NetStackConfig cfg;
    cfg.address = "10.97.0.2";
    cfg.prefixLength = 24;
    cfg.address6 = "fd97::2";
    auto st = qv::NetStack::create(cfg);
    if (!st) return;
    stack = *st;
    stack->setOutput([](std::span<const std::uint8_t>) {});  // replies go nowhere
    if (auto l = stack->listenTcp(80)) listener = std::move(*l);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fx;
  if (fx.stack) fx.stack->input(std::span<const std::uint8_t>(data, size));
  return 0;
}
