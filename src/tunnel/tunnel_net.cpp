#include "tunnel/tunnel_net.h"

namespace qv::tunnel {

namespace {

Task<Result<Stream>> notUp() { co_return fail("wireguard is not up"); }

}  // namespace

Result<std::shared_ptr<TunnelNet>> TunnelNet::create(std::shared_ptr<wg::Device> device, const NetStackConfig& cfg) {
  if (!device) return fail("tunnel: no device");
  auto stack = NetStack::create(cfg);
  if (!stack) return fail(stack.error());
  std::shared_ptr<TunnelNet> net(new TunnelNet(std::move(device), std::move(*stack)));
  // Raw pointers: both objects live until close() has undone the join.
  wg::Device* dev = net->device_.get();
  NetStack* st = net->stack_.get();
  // lwIP's output runs under its core lock: it only seals and queues, and the
  // queue leaves in one burst once the lock is released.
  st->setOutput([dev](std::span<const std::uint8_t> pkt) { dev->queuePacket(pkt.data(), pkt.size()); },
                [dev] { dev->flushQueued(); });
  dev->setBatchHandler([st](std::span<const std::span<const std::uint8_t>> batch) { st->inputBatch(batch); });
  return net;
}

TunnelNet::TunnelNet(std::shared_ptr<wg::Device> device, std::shared_ptr<NetStack> stack)
    : device_(std::move(device)), address_(stack->address()), stack_(std::move(stack)) {}

TunnelNet::~TunnelNet() { close(); }

std::shared_ptr<NetStack> TunnelNet::currentStack() const {
  std::lock_guard lk(mu_);
  return stack_;
}

Task<Result<Stream>> TunnelNet::dial(Ctx ctx, std::string hostPort) {
  auto st = currentStack();
  if (!st) return notUp();
  // dialTcp keeps what it needs of the stack; a close() meanwhile aborts it.
  return st->dialTcp(std::move(ctx), std::string_view(hostPort));
}

Result<TcpListener> TunnelNet::listen(std::uint16_t port) {
  auto st = currentStack();
  if (!st) return fail("wireguard is not up");
  return st->listenTcp(port);
}

void TunnelNet::close() {
  std::shared_ptr<NetStack> st;
  {
    std::lock_guard lk(mu_);
    st = std::move(stack_);
  }
  if (!st) return;
  // Waits for a packet being handed over on the I/O thread; none follows.
  device_->setPacketHandler(nullptr);
  // Clears the output under the core lock: no sendPacket runs after this.
  st->shutdown();
}

std::uint64_t TunnelNet::droppedInput() const {
  auto st = currentStack();
  return st ? st->droppedInput() : 0;
}

}  // namespace qv::tunnel
