// Many packets arriving at once, as when hundreds of agents answer the
// console in the same moment: every one of them must reach TCP/IP (a packet
// lost here costs its connection a retransmission time-out) and be answered.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <set>

#include "harness.h"
#include "netstack/net_stack.h"
#include "packets.h"

namespace {

using namespace qvtest;
using qv::Context;
using qv::NetStack;
using Bytes = std::vector<std::uint8_t>;

const std::string kLocal = "10.98.7.2";
const std::string kPeer = "10.98.7.1";

// Which request a packet lwIP sends answers (-1: none of ours).
using AnswerOf = std::function<long(std::span<const std::uint8_t>)>;

// Collects the requests answered so far (a retransmitted answer counts once).
class Answers {
 public:
  Answers(NetStack& st, AnswerOf answerOf) : st_(st) {
    st_.setOutput([this, answerOf = std::move(answerOf)](std::span<const std::uint8_t> p) {
      long which = answerOf(p);
      if (which < 0) return;
      std::lock_guard lk(mu_);
      answered_.insert(which);
      cv_.notify_all();
    });
  }
  ~Answers() { st_.setOutput(nullptr); }

  // Waits until n requests were answered (the limit only stops a hang).
  std::size_t waitFor(std::size_t n) {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(30), [&] { return answered_.size() >= n; });
    return answered_.size();
  }

 private:
  NetStack& st_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<long> answered_;
};

struct Burst {
  const char* name;
  bool tcp;      // SYNs to a listener from distinct ports; else echo requests
  bool batched;  // one inputBatch call; else one input call per packet
};

void PrintTo(const Burst& b, std::ostream* os) { *os << b.name; }

class InputBurst : public ::testing::TestWithParam<Burst> {};

TEST_P(InputBurst, EveryPacketIsTakenAndAnswered) {
  constexpr std::size_t kPackets = 2000;
  qv::NetStackConfig cfg;
  cfg.address = kLocal;
  cfg.prefixLength = 24;
  auto made = NetStack::create(cfg);
  ASSERT_TRUE(made) << made.error().text();
  auto st = *made;

  std::optional<qv::TcpListener> listener;
  std::vector<Bytes> packets;
  AnswerOf answerOf;
  if (GetParam().tcp) {
    auto l = st->listenTcp(8443);
    ASSERT_TRUE(l) << l.error().text();
    listener.emplace(std::move(*l));
    for (std::size_t i = 0; i < kPackets; ++i) {
      TcpSeg syn;
      syn.src = ip4(kPeer);
      syn.dst = ip4(kLocal);
      syn.sport = static_cast<std::uint16_t>(20000 + i);
      syn.dport = 8443;
      syn.seq = 1000;
      syn.flags = SYN;
      syn.mss = 1380;
      packets.push_back(buildTcp(syn));
    }
    answerOf = [](std::span<const std::uint8_t> p) -> long {
      auto s = parseTcp(p);
      return s && s->flags == (SYN | ACK) && s->ack == 1001 ? s->dport : -1;
    };
  } else {
    for (std::size_t i = 0; i < kPackets; ++i) {
      IcmpEcho e;
      e.src = ip4(kPeer);
      e.dst = ip4(kLocal);
      e.id = 7;
      e.seq = static_cast<std::uint16_t>(i);
      e.payload.assign(56, 'x');
      packets.push_back(buildIcmpEcho(e));
    }
    answerOf = [](std::span<const std::uint8_t> p) -> long {
      auto e = parseIcmpEcho(p);
      return e && e->reply && e->id == 7 ? e->seq : -1;
    };
  }
  Answers answers(*st, answerOf);

  std::size_t taken = 0;
  if (GetParam().batched) {
    std::vector<std::span<const std::uint8_t>> batch(packets.begin(), packets.end());
    taken = st->inputBatch(batch);
  } else {
    for (const auto& p : packets) taken += st->input(p) ? 1 : 0;
  }
  EXPECT_EQ(taken, kPackets);
  EXPECT_EQ(st->droppedInput(), 0u);
  EXPECT_EQ(answers.waitFor(kPackets), kPackets);

  if (GetParam().tcp) {
    // Reset the half-open connections, so that none outlives this case.
    std::vector<Bytes> resets;
    for (std::size_t i = 0; i < kPackets; ++i) {
      auto s = *parseTcp(packets[i]);
      s.seq = 1001;
      s.flags = RST;
      s.mss.reset();
      resets.push_back(buildTcp(s));
    }
    std::vector<std::span<const std::uint8_t>> batch(resets.begin(), resets.end());
    EXPECT_EQ(st->inputBatch(batch), kPackets);
  }
}

INSTANTIATE_TEST_SUITE_P(Bursts, InputBurst,
                         ::testing::Values(Burst{"EchoOneByOne", false, false}, Burst{"EchoBatched", false, true},
                                           Burst{"SynOneByOne", true, false}, Burst{"SynBatched", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
