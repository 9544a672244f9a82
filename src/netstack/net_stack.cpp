#include "netstack/net_stack.h"

#include <arpa/inet.h>

#include <atomic>
#include <boost/asio/error.hpp>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <vector>

#include "net/tcp_stream.h"
#include "netstack/listen_state.h"
#include "netstack/lwip.h"
#include "netstack/lwip_port/core_hook.h"
#include "netstack/net_error.h"
#include "netstack/registry.h"
#include "netstack/tcp_conn.h"
#include "netstack/tcp_dial.h"

namespace qv {

struct NetStack::Impl {
  NetStackConfig cfg;
  // The interface lives apart from the stack: a poll of its loopback queue
  // still waiting in lwIP's mailbox at shutdown keeps it until that poll ran.
  std::unique_ptr<netif> nifBox = std::make_unique<netif>();
  netif& nif = *nifBox;
  OutputFn output;  // guarded by the core lock, like everything lwIP calls
  std::shared_ptr<netstack::Registry> reg = std::make_shared<netstack::Registry>();
  std::shared_mutex inputMu;  // input() shares it; shutdown() takes it alone
  std::atomic<bool> accepting{false};
  std::atomic<std::uint64_t> dropped{0};
  std::mutex shutMu;
  bool shut = false;
  std::uint64_t generation = 0;  // this stack's number among all made in the process
};

namespace {

using netstack::CoreLock;

std::mutex gLiveMu;
bool gLive = false;  // a NetStack exists

// The generation of the stack whose netif is up, 0 while there is none;
// guarded by the core lock. Packets handed to lwIP's thread carry the
// generation they were meant for: one still queued when its stack is shut
// down (lwIP's mailbox is not drained then) is dropped instead of touching
// freed memory, or a later stack that happens to live at the same address.
std::uint64_t gLiveGeneration = 0;
std::uint64_t gGenerations = 0;  // guarded by gLiveMu

// What sends the output queued under the core lock, run by the thread that
// queued it once it has released the lock. Holding gFlushMu while it runs
// keeps the packets of one thread's release ahead of the next one's.
std::mutex gFlushMu;
NetStack::FlushFn gFlush;  // guarded by gFlushMu

void runFlush() {
  std::lock_guard g(gFlushMu);
  if (!gFlush) return;
  try {
    gFlush();
  } catch (...) {
    // Sending is best effort, like the wire; the protocol above recovers.
  }
}

// lwIP's thread is started once and lives as long as the process; stacks
// come and go as interfaces on it.
void startLwipOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // lwIP draws its first local ports from rand(); without a seed every
    // process would start with the same ones.
    std::srand(std::random_device{}());
    std::promise<void> ready;
    tcpip_init([](void* arg) { static_cast<std::promise<void>*>(arg)->set_value(); }, &ready);
    ready.get_future().wait();
  });
}

err_t sendPacket(netif* nif, pbuf* p) {
  auto* im = static_cast<NetStack::Impl*>(nif->state);
  if (!im->output) return ERR_OK;  // nobody listens: the packet is lost, as on a wire
  try {
    if (!p->next) {
      im->output({static_cast<const std::uint8_t*>(p->payload), p->len});
    } else {
      thread_local std::vector<std::uint8_t> flat;
      flat.resize(p->tot_len);
      pbuf_copy_partial(p, flat.data(), p->tot_len, 0);
      im->output(flat);
    }
  } catch (...) {
    // An exception must not unwind through lwIP's C frames; the packet is lost.
  }
  netstack::markOutputPending();
  return ERR_OK;
}

err_t output4(netif* nif, pbuf* p, const ip4_addr_t*) { return sendPacket(nif, p); }
err_t output6(netif* nif, pbuf* p, const ip6_addr_t*) { return sendPacket(nif, p); }

err_t initNetif(netif* nif) {
  auto* im = static_cast<NetStack::Impl*>(nif->state);
  nif->name[0] = 'q';
  nif->name[1] = 'v';
  nif->mtu = static_cast<u16_t>(im->cfg.mtu);
  nif->output = output4;
  nif->output_ip6 = output6;
  nif->flags = 0;  // a point-to-point IP device: no ARP, no Ethernet
  return ERR_OK;
}

Error configError(std::string text) { return Error::make(std::move(text)); }

bool parsesAs(int family, const std::string& text) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(family, text.c_str(), buf) == 1;
}

}  // namespace

Result<std::shared_ptr<NetStack>> NetStack::create(const NetStackConfig& cfg) {
  // lwIP's own parsers take forms like "10.1" or "fd00::zz"; check strictly first.
  ip4_addr_t ip4;
  if (!parsesAs(AF_INET, cfg.address) || !ip4addr_aton(cfg.address.c_str(), &ip4))
    return fail(configError("invalid local IPv4 address \"" + cfg.address + "\""));
  if (cfg.prefixLength < 0 || cfg.prefixLength > 32)
    return fail(configError("invalid prefix length " + std::to_string(cfg.prefixLength)));
  ip6_addr_t ip6;
  bool has6 = !cfg.address6.empty();
  if (has6 && (!parsesAs(AF_INET6, cfg.address6) || !ip6addr_aton(cfg.address6.c_str(), &ip6)))
    return fail(configError("invalid local IPv6 address \"" + cfg.address6 + "\""));
  int minMtu = has6 ? 1280 : 576;
  if (cfg.mtu < minMtu || cfg.mtu > 65535) return fail(configError("invalid MTU " + std::to_string(cfg.mtu)));

  {
    std::lock_guard lk(gLiveMu);
    if (gLive) return fail(configError("a userspace network stack already runs in this process"));
    gLive = true;
  }
  startLwipOnce();

  auto im = std::make_unique<Impl>();
  im->cfg = cfg;
  {
    std::lock_guard g(gLiveMu);
    im->generation = ++gGenerations;
  }
  {
    CoreLock lk;
    ip4_addr_t mask, gw;
    mask.addr = cfg.prefixLength == 0 ? 0 : PP_HTONL(0xFFFFFFFFu << (32 - cfg.prefixLength));
    ip4_addr_set_zero(&gw);
    if (!netif_add(&im->nif, &ip4, &mask, &gw, im.get(), initNetif, tcpip_input)) {
      std::lock_guard g(gLiveMu);
      gLive = false;
      return fail(configError("cannot add the network interface"));
    }
    if (has6) {
      s8_t idx = -1;
      if (netif_add_ip6_address(&im->nif, &ip6, &idx) == ERR_OK && idx >= 0)
        netif_ip6_addr_set_state(&im->nif, idx, IP6_ADDR_PREFERRED);  // no duplicate detection on a tunnel
    }
    netif_set_default(&im->nif);
    netif_set_link_up(&im->nif);
    netif_set_up(&im->nif);
    gLiveGeneration = im->generation;
  }
  im->accepting = true;
  return std::shared_ptr<NetStack>(new NetStack(std::move(im)));
}

NetStack::NetStack(std::unique_ptr<Impl> im) : im_(std::move(im)) {}

NetStack::~NetStack() {
  shutdown();
  std::lock_guard lk(gLiveMu);
  gLive = false;
}

void NetStack::setOutput(OutputFn out, FlushFn flush) {
  OutputFn old;
  {
    CoreLock lk;
    old = std::exchange(im_->output, std::move(out));
  }
  FlushFn oldFlush;
  {
    std::lock_guard g(gFlushMu);
    oldFlush = std::exchange(gFlush, std::move(flush));
  }
  netstack::setAfterUnlockHook(runFlush);
}

namespace {

pbuf* copyToPbuf(std::span<const std::uint8_t> packet) {
  pbuf* p = pbuf_alloc(PBUF_RAW, static_cast<u16_t>(packet.size()), PBUF_RAM);
  if (p) pbuf_take(p, packet.data(), static_cast<u16_t>(packet.size()));
  return p;
}

// Packets the stack sent to its own address wait in the interface's
// loopback queue until lwIP's thread polls it; that poll is already in the
// mailbox, naming the interface. Called under the core lock after the
// interface was removed: the queue is emptied, and the interface is freed
// by a job queued behind that poll (lwIP's mailbox runs in order), so the
// poll finds it empty instead of freed.
void releaseInterface(std::unique_ptr<netif> nif) {
  if (!nif->loop_first) return;  // no poll waits: freed here
  while (pbuf* in = nif->loop_first) {
    pbuf* end = in;
    while (end->len != end->tot_len && end->next) end = end->next;
    nif->loop_first = end->next;
    end->next = nullptr;
    pbuf_free(in);
  }
  nif->loop_last = nullptr;
  netif* later = nif.release();
  if (tcpip_try_callback([](void* n) { delete static_cast<netif*>(n); }, later) != ERR_OK) {
    // The mailbox is full: the few hundred bytes stay, rather than being
    // freed before the poll.
  }
}

struct DeferredInput {
  NetStack::Impl* im;  // valid only while gLiveGeneration is still generation
  std::uint64_t generation;
  pbuf* p;
};

}  // namespace

bool NetStack::input(std::span<const std::uint8_t> packet) {
  std::span<const std::uint8_t> one[1] = {packet};
  return inputBatch(one) == 1;
}

std::size_t NetStack::inputBatch(std::span<const std::span<const std::uint8_t>> packets) {
  auto* im = im_.get();
  std::size_t taken = 0;
  auto drop = [im] { im->dropped.fetch_add(1, std::memory_order_relaxed); };
  if (netstack::coreLockHeldHere()) {
    // Called from our own output (a responder that answers at once): the
    // core lock is ours already and not recursive, so the packets go to
    // lwIP's thread. Shutdown cannot run meanwhile: it needs the core lock.
    if (!im->accepting.load()) return 0;
    for (auto packet : packets) {
      if (packet.empty() || packet.size() > 0xFFFF) continue;
      pbuf* p = copyToPbuf(packet);
      auto* job = p ? new DeferredInput{im, im->generation, p} : nullptr;
      if (!job || tcpip_try_callback(
                      [](void* arg) {
                        // Runs on lwIP's thread under the core lock.
                        std::unique_ptr<DeferredInput> j(static_cast<DeferredInput*>(arg));
                        if (j->generation != gLiveGeneration || !j->im->accepting.load() ||
                            ip_input(j->p, &j->im->nif) != ERR_OK)
                          pbuf_free(j->p);
                      },
                      job) != ERR_OK) {
        if (p) pbuf_free(p);
        delete job;
        drop();
        continue;
      }
      ++taken;
    }
    return taken;
  }
  std::shared_lock lk(im->inputMu);
  if (!im->accepting.load()) return 0;
  // The whole batch enters the stack under one hold of the core lock, on this
  // thread: no queue to overflow, no hand-off to lwIP's thread.
  CoreLock core;
  for (auto packet : packets) {
    if (packet.empty() || packet.size() > 0xFFFF) continue;
    pbuf* p = copyToPbuf(packet);
    if (!p) {
      drop();
      continue;
    }
    if (ip_input(p, &im->nif) != ERR_OK) {
      pbuf_free(p);
      drop();
      continue;
    }
    ++taken;
  }
  return taken;
}

Task<Result<Stream>> NetStack::dialTcp(Ctx ctx, std::string address, std::uint16_t port) {
  return netstack::dialOver(im_->reg, std::move(ctx), std::move(address), port);
}

Task<Result<Stream>> NetStack::dialTcp(Ctx ctx, std::string_view hostPort) {
  std::string host, portText;
  int port = 0;
  bool ok = splitHostPort(hostPort, host, portText) && !portText.empty() && portText.size() <= 5 &&
            portText.find_first_not_of("0123456789") == std::string::npos &&
            (port = std::stoi(portText)) > 0 && port <= 65535;
  if (!ok) {
    return [](std::string addr) -> Task<Result<Stream>> {
      co_return fail("dial tcp " + addr + ": address must be ip:port");
    }(std::string(hostPort));
  }
  return dialTcp(std::move(ctx), std::move(host), static_cast<std::uint16_t>(port));
}

Result<TcpListener> NetStack::listenTcp(std::uint16_t port) {
  CoreLock lk;
  auto st = netstack::ListenState::openLocked(im_->reg, port);
  if (!st) return fail(st.error());
  return TcpListener(std::move(*st));
}

void NetStack::shutdown() {
  std::lock_guard g(im_->shutMu);
  if (im_->shut) return;
  im_->shut = true;
  {
    std::unique_lock lk(im_->inputMu);
    im_->accepting = false;
  }
  OutputFn old;
  {
    CoreLock lk;
    auto& reg = *im_->reg;
    reg.closed = true;
    // Each of these unregisters itself while closing, so work on copies.
    std::vector<std::shared_ptr<netstack::ListenState>> listeners;
    for (auto* l : reg.listeners) listeners.push_back(l->shared_from_this());
    for (auto& l : listeners) l->closeLocked(asio::error::network_down);
    std::vector<std::shared_ptr<netstack::TcpConn>> conns;
    for (auto* c : reg.conns) conns.push_back(c->shared_from_this());
    for (auto& c : conns) c->abortLocked(asio::error::network_down);
    netif_set_down(&im_->nif);
    netif_remove(&im_->nif);
    releaseInterface(std::move(im_->nifBox));
    old = std::exchange(im_->output, nullptr);
    // Packets still queued for lwIP's thread name this stack: from now on
    // they are dropped there. (With core locking, lwIP's "wait" calls run on
    // the caller's thread and do not drain its mailbox.)
    gLiveGeneration = 0;
  }
  FlushFn oldFlush;
  {
    std::lock_guard g(gFlushMu);
    oldFlush = std::exchange(gFlush, nullptr);
  }
}

const std::string& NetStack::address() const { return im_->cfg.address; }
int NetStack::mtu() const { return im_->cfg.mtu; }
std::uint64_t NetStack::droppedInput() const { return im_->dropped.load(std::memory_order_relaxed); }

std::size_t NetStack::connectionCount() const {
  CoreLock lk;
  return im_->reg->conns.size();
}

}  // namespace qv
