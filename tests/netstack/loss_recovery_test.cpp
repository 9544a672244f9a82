// Loss recovery of our TCP against a far side played by hand that drops
// chosen transmissions of chosen segments and reports what it holds with
// cumulative and (when agreed) selective ACKs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/write.hpp>
#include <map>
#include <optional>
#include <set>

#include "hand_played.h"

namespace {

using namespace qvtest;

constexpr std::uint32_t kMss = 1380;

Task<std::pair<error_code, std::size_t>> writeAll(Stream s, const Bytes* data) {
  auto [ec, n] = co_await asio::async_write(s, asio::buffer(*data), qv::useTuple);
  co_return std::pair{ec, n};
}

// The runs of held data above the cumulative ACK as selective ACK blocks, the
// run that holds `latest` first, then the newest (highest) first, at most 3.
std::vector<std::pair<std::uint32_t, std::uint32_t>> sackBlocks(const std::map<std::uint32_t, std::uint32_t>& held,
                                                                 std::uint32_t cum, std::uint32_t latest,
                                                                 std::uint32_t base) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (auto [off, end] : held) {
    if (off < cum) continue;
    if (!runs.empty() && runs.back().second == off) runs.back().second = end;
    else runs.push_back({off, end});
  }
  std::reverse(runs.begin(), runs.end());
  std::stable_partition(runs.begin(), runs.end(), [&](auto r) { return r.first <= latest && latest < r.second; });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::size_t i = 0; i < runs.size() && i < 3; ++i) out.push_back({base + runs[i].first, base + runs[i].second});
  return out;
}

// The far side of a connection that loses three segments of one window and
// reports what it holds with selective ACKs. It answers no segment sent
// again, so no cumulative ACK ever moves past the first hole: only the
// selective ACKs can tell the sender of the later ones.
struct SilentAfterLoss {
  std::uint32_t base = 0;  // our first data sequence number
  std::set<int> lose;      // first transmissions to drop, by order
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::uint32_t, std::uint32_t> sent;  // offset -> end of each segment seen
  std::map<std::uint32_t, std::uint32_t> held;
  std::set<std::uint32_t> lost, lostSentAgain;
  std::vector<std::uint32_t> heldSentAgain;  // needless retransmissions
  std::uint32_t cum = 0;                     // offset the cumulative ACK names
  int firsts = 0;

  std::optional<TcpSeg> onSegment(const TcpSeg& s) {
    std::lock_guard lk(mu);
    std::uint32_t off = s.seq - base, end = off + std::uint32_t(s.payload.size());
    if (sent.count(off)) {
      if (held.count(off)) heldSentAgain.push_back(off);
      else lostSentAgain.insert(off);
      cv.notify_all();
      return std::nullopt;
    }
    sent[off] = end;
    if (lose.count(firsts++)) {
      lost.insert(off);
      return std::nullopt;
    }
    held[off] = end;
    while (held.count(cum)) cum = held[cum];
    TcpSeg ack;
    ack.ack = base + cum;
    ack.sack = sackBlocks(held, cum, off, base);
    return ack;
  }
};

TEST_F(NetStackTest, SelectiveAcksHaveEveryLostSegmentSentAgainInOneRecovery) {
  struct Case {
    const char* name;
    bool growingWindow;  // as Linux receivers do: a new window in nearly every ACK
  };
  const Case cases[] = {{"steady window", false}, {"growing window", true}};
  std::uint16_t port = 8090;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = stack->listenTcp(port);
    ASSERT_TRUE(l);
    auto a = handshake(*l, 40010, /*sack=*/true);
    auto far = std::make_shared<SilentAfterLoss>();
    far->base = a.ourNext;
    far->lose = {8, 13, 19};
    auto acks = std::make_shared<std::atomic<int>>(0);
    wire->setResponder([this, far, acks, port, grow = c.growingWindow, peerSeq = a.peerNext](
                           std::span<const std::uint8_t> p) {
      auto s = parseTcp(p);
      if (!s || s->sport != port || s->payload.empty()) return;
      if (auto ack = far->onSegment(*s)) {
        TcpSeg out = fromPeer(40010, port, peerSeq, ack->ack, ACK);
        out.sack = ack->sack;
        if (grow) out.window = std::uint16_t(60000 + 100 * (*acks)++);
        stack->input(buildTcp(out));
      }
    });
    Bytes data(30 * kMss, 'd');
    auto w = get(io.spawn(writeSome(a.stream, &data)));
    ASSERT_FALSE(w.first);
    ASSERT_EQ(w.second, data.size());

    // Every lost segment comes again within the one recovery, and nothing the
    // far side holds comes again before them. (Without selective ACKs only the
    // first hole is sent, then timeouts resend it alone, unanswered.)
    std::unique_lock lk(far->mu);
    bool done = far->cv.wait_for(lk, std::chrono::seconds(10), [&] {
      return far->lostSentAgain.size() == far->lose.size() || !far->heldSentAgain.empty();
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(far->lostSentAgain, far->lost);
    EXPECT_EQ(far->lost.size(), far->lose.size());
    EXPECT_TRUE(far->heldSentAgain.empty()) << "sent again although held: offset " << far->heldSentAgain.front();
    lk.unlock();
    wire->setResponder(nullptr);
    ++port;
  }
}

// A receiver as real ones are: it keeps what arrives out of order, ACKs every
// segment (a duplicate too) and drops the transmissions it was told to, by
// segment (the order of first transmission) and copy (1 the first, 2 the
// first sent again, ...).
struct DroppingReceiver {
  std::uint32_t base = 0;
  std::set<std::pair<int, int>> drop;  // {segment, copy}
  bool sack = false;
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::uint32_t, int> segmentAt;  // offset -> segment number
  std::map<std::uint32_t, int> copies;     // offset -> transmissions seen
  std::map<std::uint32_t, std::uint32_t> held;
  std::string data;
  std::uint32_t cum = 0;
  int resentWhileHeld = 0;

  std::optional<TcpSeg> onSegment(const TcpSeg& s) {
    std::lock_guard lk(mu);
    std::uint32_t off = s.seq - base, end = off + std::uint32_t(s.payload.size());
    if (!segmentAt.count(off)) segmentAt.emplace(off, int(segmentAt.size()));
    int copy = ++copies[off];
    if (drop.count({segmentAt[off], copy})) return std::nullopt;
    if (off < cum || held.count(off)) ++resentWhileHeld;
    held[off] = end;
    if (data.size() < end) data.resize(end);
    std::copy(s.payload.begin(), s.payload.end(), data.begin() + off);
    while (held.count(cum)) cum = held[cum];
    cv.notify_all();
    TcpSeg ack;
    ack.ack = base + cum;
    if (sack) ack.sack = sackBlocks(held, cum, off, base);
    return ack;
  }
};

// Every loss is repaired and the whole write arrives in order, with or without
// selective ACKs, with a steady or a growing window: also when a segment sent
// again is lost again (the head of the recovery, or a later hole), and when
// the last segment of the write is lost with nothing after it to cause a
// duplicate ACK (only a timeout can find that one).
TEST_F(NetStackTest, EveryLossIsRepairedAndTheWriteArrivesWhole) {
  constexpr int kSegments = 60;  // more than the far side's window holds
  struct Case {
    const char* name;
    std::set<std::pair<int, int>> drop;
  };
  const Case cases[] = {
      {"one lost segment", {{8, 1}}},
      {"three lost in one window", {{8, 1}, {13, 1}, {19, 1}}},
      {"the first hole lost again when sent again", {{8, 1}, {8, 2}}},
      {"a later hole lost again when sent again", {{8, 1}, {13, 1}, {13, 2}}},
      {"every hole lost again once", {{8, 1}, {8, 2}, {13, 1}, {13, 2}, {19, 1}, {19, 2}}},
      {"the first hole lost again, later holes far beyond it", {{8, 1}, {8, 2}, {26, 1}, {30, 1}, {34, 1}}},
      {"the last segment, nothing after it", {{kSegments - 1, 1}}},
      {"the last segment, twice", {{kSegments - 1, 1}, {kSegments - 1, 2}}},
      {"a hole and the last segment", {{8, 1}, {kSegments - 1, 1}}},
      {"a run of five", {{10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}}},
  };
  std::uint16_t port = 8100;
  std::uint16_t cport = 41000;
  for (bool sack : {true, false}) {
    for (bool grow : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (sack ? ", selective ACKs" : ", cumulative ACKs only") +
                     (grow ? ", growing window" : ", steady window"));
        auto l = stack->listenTcp(port);
        ASSERT_TRUE(l);
        auto a = handshake(*l, cport, sack);
        auto far = std::make_shared<DroppingReceiver>();
        far->base = a.ourNext;
        far->drop = c.drop;
        far->sack = sack;
        auto acks = std::make_shared<std::atomic<int>>(0);
        wire->setResponder([this, far, acks, port, cport, grow, peerSeq = a.peerNext](std::span<const std::uint8_t> p) {
          auto s = parseTcp(p);
          if (!s || s->sport != port || s->payload.empty()) return;
          if (auto ack = far->onSegment(*s)) {
            TcpSeg out = fromPeer(cport, port, peerSeq, ack->ack, ACK);
            out.sack = ack->sack;
            if (grow) out.window = std::uint16_t(std::min(60000 + 50 * (*acks)++, 65535));
            stack->input(buildTcp(out));
          }
        });
        Bytes data(kSegments * kMss);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t('a' + i % 23);
        auto written = io.spawn(writeAll(a.stream, &data));

        // A bound only a stall reaches: each case needs at most two timeouts.
        std::unique_lock lk(far->mu);
        bool whole = far->cv.wait_for(lk, std::chrono::seconds(20), [&] { return far->cum == data.size(); });
        EXPECT_TRUE(whole) << "acknowledged " << far->cum << " of " << data.size();
        EXPECT_EQ(far->data, std::string(data.begin(), data.end()));
        lk.unlock();
        if (whole) {
          auto w = get(written);
          EXPECT_FALSE(w.first);
          EXPECT_EQ(w.second, data.size());
        }
        wire->setResponder(nullptr);
        a.stream.close();
        ++port;
        ++cport;
      }
    }
  }
}

}  // namespace

