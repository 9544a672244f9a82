// Pacing of our TCP output: a far side played by hand behind a delay line
// acknowledges every segment one round trip later, and the times at which
// segments leave the stack are recorded.
#include <gtest/gtest.h>

#include <boost/asio/write.hpp>
#include <map>
#include <optional>
#include <thread>

#include "hand_played.h"

namespace {

using namespace qvtest;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMss = 1380;

Task<std::pair<error_code, std::size_t>> writeAll(Stream s, const Bytes* data) {
  auto [ec, n] = co_await asio::async_write(s, asio::buffer(*data), qv::useTuple);
  co_return std::pair{ec, n};
}

// Hands packets to the stack `delay` after they were queued, from a thread of
// its own (as a path of that round trip would). What queues holds only the
// queue, which outlives the thread: a responder running late on lwIP's thread
// never has to wait for it.
class DelayLine {
 public:
  struct Queue {
    std::chrono::milliseconds delay;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::pair<Clock::time_point, Bytes>> q;
    bool stop = false;
    bool busy = false;  // a packet is being handed over
    // Until everything queued has reached the stack.
    bool waitDrained() {
      std::unique_lock lk(mu);
      return cv.wait_for(lk, std::chrono::seconds(20), [&] { return q.empty() && !busy; });
    }
    void push(Bytes pkt) {
      {
        std::lock_guard lk(mu);
        q.push_back({Clock::now() + delay, std::move(pkt)});
      }
      cv.notify_all();
    }
  };

  DelayLine(NetStack& st, std::chrono::milliseconds delay)
      : q_(std::make_shared<Queue>(delay)), th_([this, &st] { run(st); }) {}
  ~DelayLine() {
    {
      std::lock_guard lk(q_->mu);
      q_->stop = true;
    }
    q_->cv.notify_all();
    th_.join();
  }
  std::shared_ptr<Queue> queue() const { return q_; }

 private:
  void run(NetStack& st) {
    auto& q = *q_;
    std::unique_lock lk(q.mu);
    while (!q.stop) {
      if (q.q.empty()) {
        q.cv.wait(lk);
      } else if (Clock::now() < q.q.front().first) {
        q.cv.wait_until(lk, q.q.front().first);
      } else {
        Bytes pkt = std::move(q.q.front().second);
        q.q.pop_front();
        q.busy = true;
        lk.unlock();
        st.input(pkt);
        lk.lock();
        q.busy = false;
        q.cv.notify_all();
      }
    }
  }

  std::shared_ptr<Queue> q_;
  std::thread th_;
};

// The far side: takes segments in order, acknowledges each through the delay
// line and notes when each first transmission left our stack.
struct TimedReceiver {
  std::uint32_t base = 0;
  std::mutex mu;
  std::condition_variable cv;
  std::uint32_t cum = 0;
  std::map<std::uint32_t, Clock::time_point> leftAt;  // offset -> first transmission

  std::optional<std::uint32_t> onSegment(const TcpSeg& s) {
    std::lock_guard lk(mu);
    std::uint32_t off = s.seq - base;
    leftAt.emplace(off, Clock::now());
    if (off == cum) cum += std::uint32_t(s.payload.size());
    cv.notify_all();
    return base + cum;
  }
  bool waitAcked(std::uint32_t upTo) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(20), [&] { return cum >= upTo; });
  }
  // From the first to the last departure of the segments in [from, to).
  std::chrono::microseconds spread(std::uint32_t from, std::uint32_t to) {
    std::lock_guard lk(mu);
    auto first = leftAt.lower_bound(from), last = leftAt.lower_bound(to);
    if (first == leftAt.end() || first == last) return {};
    --last;
    return std::chrono::duration_cast<std::chrono::microseconds>(last->second - first->second);
  }
};

// Once the round trip is known, a whole window written at once leaves over
// a good part of the round trip instead of in one burst (which overruns the
// socket buffer of a tunnel's far end): at twice the window per round trip
// in slow start it takes about half of it. Only a stall or heavy load makes
// it slower, never faster, so the bound holds on a loaded machine.
TEST_F(NetStackTest, AWindowWrittenAtOnceLeavesSpreadOverTheRoundTrip) {
  constexpr auto kRoundTrip = std::chrono::milliseconds(40);
  const std::uint16_t port = 8300, cport = 43000;
  auto l = stack->listenTcp(port);
  ASSERT_TRUE(l);
  auto a = handshake(*l, cport);
  auto far = std::make_shared<TimedReceiver>();
  far->base = a.ourNext;
  DelayLine line(*stack, kRoundTrip);
  wire->setResponder([far, q = line.queue(), port, cport, peerSeq = a.peerNext](std::span<const std::uint8_t> p) {
    auto s = parseTcp(p);
    if (!s || s->sport != port || s->payload.empty()) return;
    if (auto ack = far->onSegment(*s)) q->push(buildTcp(fromPeer(cport, port, peerSeq, *ack, ACK)));
  });

  // First some round trips, so that the stack has measured one and its
  // congestion window has grown past the far side's window of 64 KiB; all
  // of it acknowledged, so that the whole window is open.
  Bytes warmup(60 * kMss, 'w');
  auto w1 = get(io.spawn(writeAll(a.stream, &warmup)));
  ASSERT_FALSE(w1.first);
  ASSERT_TRUE(far->waitAcked(std::uint32_t(warmup.size())));
  ASSERT_TRUE(line.queue()->waitDrained());

  // Then a whole window at once.
  Bytes window(65535 / kMss * kMss, 'x');
  auto w2 = get(io.spawn(writeAll(a.stream, &window)));
  ASSERT_FALSE(w2.first);
  auto end = std::uint32_t(warmup.size() + window.size());
  ASSERT_TRUE(far->waitAcked(end));
  auto spread = far->spread(std::uint32_t(warmup.size()), end);
  EXPECT_GE(spread, std::chrono::microseconds(kRoundTrip) / 4)
      << "a window of " << window.size() / kMss << " segments left within " << spread.count() << " µs";

  wire->setResponder(nullptr);
  a.stream.close();
}

}  // namespace
