// The far side of the stack played by hand: a wire that reads the packets
// lwIP sends from its output function and feeds answers back with input(),
// and a fixture with a stack on it. Nothing leaves the process.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harness.h"
#include "netstack/net_stack.h"
#include "packets.h"

namespace qvtest {

using qv::Ctx;
using qv::Context;
using qv::NetStack;
using qv::NetStackConfig;
using qv::Result;
using qv::Stream;
using qv::Task;
using boost::system::error_code;
using Bytes = std::vector<std::uint8_t>;

inline const std::string kLocal = "10.98.0.2";
inline const std::string kPeer = "10.98.0.1";

inline NetStackConfig config(std::string addr, int prefix = 32, int mtu = 1420, std::string addr6 = "") {
  NetStackConfig c;
  c.address = std::move(addr);
  c.prefixLength = prefix;
  c.mtu = mtu;
  c.address6 = std::move(addr6);
  return c;
}

// A segment from the far side (kPeer) to us.
inline TcpSeg fromPeer(std::uint16_t sport, std::uint16_t dport, std::uint32_t seq, std::uint32_t ack, std::uint8_t flags,
                const std::string& data = {}) {
  TcpSeg s;
  s.src = ip4(kPeer);
  s.dst = ip4(kLocal);
  s.sport = sport;
  s.dport = dport;
  s.seq = seq;
  s.ack = ack;
  s.flags = flags;
  s.payload.assign(data.begin(), data.end());
  return s;
}

inline Bytes pingFromPeer(std::uint16_t id, std::uint16_t seq, const std::string& data = {}) {
  IcmpEcho e;
  e.src = ip4(kPeer);
  e.dst = ip4(kLocal);
  e.id = id;
  e.seq = seq;
  e.payload.assign(data.begin(), data.end());
  return buildIcmpEcho(e);
}

// The far end of the packet interface.
class Wire {
 public:
  explicit Wire(NetStack& st) : st_(st) {
    st_.setOutput([this](std::span<const std::uint8_t> p) { onPacket(p); });
  }
  ~Wire() { st_.setOutput(nullptr); }

  // Runs for each packet lwIP sends, under lwIP's core lock; may inject.
  void setResponder(std::function<void(std::span<const std::uint8_t>)> f) {
    std::lock_guard lk(mu_);
    respond_ = std::move(f);
  }
  void inject(const Bytes& pkt) { ASSERT_TRUE(st_.input(pkt)); }

  // The first packet seen so far or later that pred accepts (removed from the log).
  template <class Pred>
  Bytes waitFor(Pred pred) {
    std::unique_lock lk(mu_);
    Bytes found;
    bool ok = cv_.wait_for(lk, std::chrono::seconds(30), [&] {
      for (auto it = seen_.begin(); it != seen_.end(); ++it) {
        if (pred(std::span<const std::uint8_t>(*it))) {
          found = std::move(*it);
          seen_.erase(it);
          return true;
        }
      }
      return false;
    });
    if (!ok) throw std::runtime_error("expected packet never came");
    return found;
  }

  TcpSeg waitTcp(std::function<bool(const TcpSeg&)> pred) {
    auto pkt = waitFor([&](std::span<const std::uint8_t> p) {
      auto s = parseTcp(p);
      return s && pred(*s);
    });
    return *parseTcp(pkt);
  }

 private:
  void onPacket(std::span<const std::uint8_t> p) {
    std::function<void(std::span<const std::uint8_t>)> r;
    {
      std::lock_guard lk(mu_);
      seen_.emplace_back(p.begin(), p.end());
      r = respond_;
    }
    cv_.notify_all();
    if (r) r(p);
  }

  NetStack& st_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Bytes> seen_;
  std::function<void(std::span<const std::uint8_t>)> respond_;
};

class NetStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = NetStack::create(config(kLocal, 24));
    ASSERT_TRUE(r) << r.error().text();
    stack = *r;
    wire = std::make_unique<Wire>(*stack);
  }
  void TearDown() override {
    wire.reset();
    stack.reset();
  }

  Ctx ctxFor(std::chrono::milliseconds d) { return Context::withTimeout(Context::background(), d, io.ex()); }

  // An established connection accepted by our listener from kPeer:cport.
  struct Accepted {
    Stream stream;
    std::uint32_t ourNext;   // our next sequence number
    std::uint32_t peerNext;  // the far side's next sequence number
  };
  Accepted handshake(qv::TcpListener& l, std::uint16_t cport, bool sack = false) {
    auto acc = io.spawn(l.accept(ctxFor(std::chrono::seconds(30))));
    TcpSeg syn = fromPeer(cport, l.port(), 1000, 0, SYN);
    syn.mss = 1380;
    syn.sackPermitted = sack;
    wire->inject(buildTcp(syn));
    auto synack = wire->waitTcp([&](const TcpSeg& s) { return s.dport == cport && s.flags == (SYN | ACK); });
    EXPECT_EQ(synack.ack, 1001u);
    TcpSeg ack = fromPeer(cport, l.port(), 1001, synack.seq + 1, ACK);
    wire->inject(buildTcp(ack));
    auto r = get(acc);
    if (!r) throw std::runtime_error("accept failed: " + r.error().text());
    return {*r, synack.seq + 1, 1001};
  }

  void injectData(std::uint16_t cport, std::uint16_t lport, Accepted& a, const std::string& text,
                  std::uint8_t flags = PSH | ACK) {
    TcpSeg s = fromPeer(cport, lport, a.peerNext, a.ourNext, flags, text);
    wire->inject(buildTcp(s));
    a.peerNext += std::uint32_t(text.size()) + ((flags & FIN) ? 1 : 0);
  }

  IoThread io;
  std::shared_ptr<NetStack> stack;
  std::unique_ptr<Wire> wire;
};

struct ReadResult {
  error_code ec;
  std::string data;
};

inline Task<ReadResult> readSome(Stream s, std::size_t max = 4096) {
  std::string buf(max, '\0');
  auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), qv::useTuple);
  buf.resize(n);
  co_return ReadResult{ec, buf};
}

inline Task<std::pair<error_code, std::size_t>> writeSome(Stream s, const Bytes* data) {
  auto [ec, n] = co_await s.async_write_some(asio::buffer(*data), qv::useTuple);
  co_return std::pair{ec, n};
}

}  // namespace qvtest
