// TCP over the userspace stack against the Linux kernel's TCP, through a TUN
// device in a network namespace this test makes for itself. Needs root; under
// CI (CI=true) a missing namespace is a failure, elsewhere a skip.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "harness.h"
#include "netstack/net_stack.h"
#include "packets.h"
#include "tun_env.h"

namespace {

using namespace qvtest;
using namespace boost::asio::experimental::awaitable_operators;
using boost::system::error_code;
using qv::Context;
using qv::Ctx;
using qv::NetStack;
using qv::Stream;
using qv::Task;
using Bytes = std::vector<std::uint8_t>;

const std::string kKernel4 = "10.99.0.1";
const std::string kStack4 = "10.99.0.2";
const std::string kKernel6 = "fd99::1";
const std::string kStack6 = "fd99::2";
const std::string kNowhere = "10.99.0.3";  // dropped before it reaches the kernel

// The fixed seed yields the same bytes on every run, so a failing transfer can be repeated.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = std::uint8_t(rng());
  return b;
}

std::uint64_t fnv1a(const Bytes& b) {
  std::uint64_t h = 1469598103934665603ull;
  for (auto x : b) h = (h ^ x) * 1099511628211ull;
  return h;
}

// A kernel TCP server in the namespace; each connection gets its own thread.
class KernelServer {
 public:
  // The socket is already listening when the constructor returns, so a test may dial at once. A
  // colon in addr selects IPv6.
  KernelServer(const std::string& addr, std::uint16_t port, std::function<void(int)> serve)
      : serve_(std::move(serve)) {
    bool v6 = addr.find(':') != std::string::npos;
    fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(port);
      inet_pton(AF_INET6, addr.c_str(), &a->sin6_addr);
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_port = htons(port);
      inet_pton(AF_INET, addr.c_str(), &a->sin_addr);
      len = sizeof *a;
    }
    if (bind(fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd_, 16) != 0)
      throw std::runtime_error("kernel server cannot listen: " + std::string(strerror(errno)));
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  // Joins the acceptor first, because it is the thread that appends to workers_. Joining the
  // workers then blocks until each serve_ call returns, so every connection must have ended by
  // then. Tests declare the server before their streams, which are thus destroyed first.
  ~KernelServer() {
    stop_ = true;
    acceptor_.join();
    for (auto& t : workers_) t.join();
    close(fd_);
  }

 private:
  void acceptLoop() {
    while (!stop_) {
      // The 50 ms limit lets the loop notice stop_ even when nobody connects.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // serve_ takes over the descriptor and has to close it; nothing here does.
      workers_.emplace_back([this, c] { serve_(c); });
    }
  }
  int fd_ = -1;
  std::function<void(int)> serve_;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

bool writeAllFd(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a broken
    // connection into a false return instead of a SIGPIPE that would kill the test process.
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

void echoUntilEof(int fd) {
  std::uint8_t buf[16384];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // Zero means the peer finished sending and a negative value is an error; both end the echo.
    if (n <= 0 || !writeAllFd(fd, buf, std::size_t(n))) break;
  }
  close(fd);
}

// Writes data while reading the same amount back.
Task<std::pair<error_code, Bytes>> echoThrough(Stream s, const Bytes& data) {
  // Sized in advance because async_read completes when this buffer is full. data is held by
  // reference, so the caller must keep it alive and in place until the task ends.
  Bytes back(data.size());
  auto writeAll = [&]() -> Task<error_code> {
    auto [ec, n] = co_await asio::async_write(s, asio::buffer(data), qv::useTuple);
    co_return ec;
  };
  auto readAll = [&]() -> Task<error_code> {
    auto [ec, n] = co_await asio::async_read(s, asio::buffer(back), qv::useTuple);
    co_return ec;
  };
  // Both directions must run at once: if everything were written first, the echoing server would
  // block on its own unread output, stop receiving and stall the writer. Errors come back as
  // values rather than exceptions, so a failure on one side does not cancel the other, and each
  // has to end by itself.
  auto [wec, rec] = co_await (writeAll() && readAll());
  co_return std::pair{wec ? wec : rec, std::move(back)};
}

struct ReadResult {
  error_code ec;
  std::string data;
};

Task<ReadResult> readSome(Stream s) {
  std::string buf(4096, '\0');
  auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), qv::useTuple);
  // Trims the buffer to what arrived, so the result is empty when a read ends without data.
  buf.resize(n);
  co_return ReadResult{ec, buf};
}

// text is taken by value so that it lives in the coroutine until the write completes, even when
// the caller passed a literal.
Task<error_code> writeText(Stream s, std::string text) {
  auto [ec, n] = co_await asio::async_write(s, asio::buffer(text), qv::useTuple);
  co_return ec;
}

// The namespace is made once for the suite, and each test gets a new stack and shuttle on the same
// TUN descriptor. Threads that a test starts, such as those of KernelServer, come after the
// namespace and so run inside it.
class TunTcpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    reason_ = namespaceUnavailableReason();
    if (!reason_.empty()) return;
    auto ns = TunNamespace::create(kKernel4 + "/24", kKernel6 + "/64", 1420);
    if (!ns) {
      reason_ = ns.error().text();
      return;
    }
    ns_ = std::move(*ns);
  }
  static void TearDownTestSuite() { ns_.reset(); }

  void SetUp() override {
    if (!reason_.empty()) {
      const char* ci = std::getenv("CI");
      // FAIL returns from SetUp, so the skip below is reached only outside CI. In both cases gtest
      // leaves out the test body but still runs TearDown, where resetting the empty pointers does
      // nothing.
      if (ci && std::string(ci) == "true") FAIL() << "network namespace unavailable: " << reason_;
      GTEST_SKIP() << "network namespace unavailable: " << reason_;
    }
    qv::NetStackConfig cfg;
    cfg.address = kStack4;
    cfg.prefixLength = 24;
    cfg.address6 = kStack6;
    auto st = NetStack::create(cfg);
    ASSERT_TRUE(st) << st.error().text();
    stack = *st;
    shuttle = std::make_unique<TunShuttle>(ns_->fd(), *stack);
  }
  void TearDown() override {
    // The shuttle goes first: its destructor joins the thread that calls into the stack and then
    // clears the stack's output callback.
    shuttle.reset();
    stack.reset();
  }

  Ctx ctxFor(std::chrono::milliseconds d) { return Context::withTimeout(Context::background(), d, io.ex()); }
  Stream dial(const std::string& addr, std::uint16_t port) {
    auto r = get(io.spawn(stack->dialTcp(ctxFor(std::chrono::seconds(30)), addr, port)));
    // Throws because ASSERT macros cannot be used in a function that returns a value; gtest
    // reports the exception as a failure of the test.
    if (!r) throw std::runtime_error(r.error().text());
    return *r;
  }

  static inline std::string reason_;
  static inline std::unique_ptr<TunNamespace> ns_;
  IoThread io;
  std::shared_ptr<NetStack> stack;
  std::unique_ptr<TunShuttle> shuttle;
};

TEST_F(TunTcpTest, EchoesSeveralMebibytesBothWays) {
  KernelServer server(kKernel4, 7001, echoUntilEof);
  Stream s = dial(kKernel4, 7001);
  EXPECT_EQ(s.remoteAddress(), "10.99.0.1:7001");
  EXPECT_TRUE(s.localAddress().starts_with("10.99.0.2:"));
  Bytes data = randomBytes(4 << 20, 1);
  auto [ec, back] = get(io.spawn(echoThrough(s, data)));
  ASSERT_FALSE(ec) << ec.message();
  // A mismatch here prints two numbers rather than megabytes of bytes; the next line is the exact
  // comparison.
  EXPECT_EQ(fnv1a(back), fnv1a(data));
  EXPECT_TRUE(back == data);
  s.close();
}

TEST_F(TunTcpTest, CarriesConcurrentConnections) {
  KernelServer server(kKernel4, 7002, echoUntilEof);
  constexpr int kConns = 4;
  std::vector<Bytes> data;
  std::vector<Stream> streams;
  std::vector<std::future<std::pair<error_code, Bytes>>> runs;
  for (int i = 0; i < kConns; ++i) {
    // Each connection has its own seed, 100 to 103, so bytes that strayed into another connection
    // would show up as a mismatch.
    data.push_back(randomBytes(1 << 20, 100 + unsigned(i)));
    streams.push_back(dial(kKernel4, 7002));
  }
  // Started only once data is complete: echoThrough keeps a reference to its element, and a later
  // push_back could move the vector's contents.
  for (int i = 0; i < kConns; ++i) runs.push_back(io.spawn(echoThrough(streams[i], data[i])));
  for (int i = 0; i < kConns; ++i) {
    auto [ec, back] = get(runs[i]);
    ASSERT_FALSE(ec) << "connection " << i << ": " << ec.message();
    EXPECT_TRUE(back == data[i]) << "connection " << i;
  }
}

TEST_F(TunTcpTest, CarriesIpv6) {
  KernelServer server(kKernel6, 7003, echoUntilEof);
  Stream s = dial(kKernel6, 7003);
  EXPECT_EQ(s.remoteAddress(), "[fd99::1]:7003");
  Bytes data = randomBytes(256 << 10, 7);
  auto [ec, back] = get(io.spawn(echoThrough(s, data)));
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(back == data);
}

TEST_F(TunTcpTest, DialWithoutListenerIsRefused) {
  // Nothing listens on port 7999, so the kernel answers the SYN with a reset, which must surface
  // as a refusal well before the deadline.
  auto r = get(io.spawn(stack->dialTcp(ctxFor(std::chrono::seconds(30)), kKernel4, 7999)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "dial tcp 10.99.0.1:7999: connection refused");
}

TEST_F(TunTcpTest, DialToSilentHostEndsWithDeadline) {
  // Without this the SYN would enter the TUN and the kernel could react to it; dropped, it leaves
  // the deadline as the way for the dial to end.
  shuttle->blackhole(ip4(kNowhere));
  auto r = get(io.spawn(stack->dialTcp(ctxFor(std::chrono::milliseconds(500)), kNowhere, 7004)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), qv::ErrKind::Timeout);
  EXPECT_EQ(r.error().text(), "context deadline exceeded");
  // The abandoned attempt must not stay behind as a half-open connection.
  EXPECT_EQ(stack->connectionCount(), 0u);
}

TEST_F(TunTcpTest, PeerResetFailsTheRead) {
  KernelServer server(kKernel4, 7005, [](int fd) {
    char buf[5];
    // Waits for all five bytes of "hello", so the reset follows the client's write and hits its
    // read.
    recv(fd, buf, sizeof buf, MSG_WAITALL);
    linger lg{1, 0};  // close with a reset
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(fd);
  });
  Stream s = dial(kKernel4, 7005);
  EXPECT_FALSE(get(io.spawn(writeText(s, "hello"))));
  auto r = get(io.spawn(readSome(s)));
  EXPECT_EQ(r.ec, asio::error::connection_reset) << r.ec.message();
}

TEST_F(TunTcpTest, PeerCloseEndsTheStreamAfterItsData) {
  KernelServer server(kKernel4, 7006, [](int fd) {
    writeAllFd(fd, reinterpret_cast<const std::uint8_t*>("bye"), 3);
    close(fd);
  });
  Stream s = dial(kKernel4, 7006);
  std::string got;
  error_code ec;
  while (!ec) {
    auto r = get(io.spawn(readSome(s)));
    // Appended before the error is looked at, so data delivered together with the end of the
    // stream would count too.
    got += r.data;
    ec = r.ec;
  }
  EXPECT_EQ(got, "bye");
  EXPECT_EQ(ec, asio::error::eof);
}

TEST_F(TunTcpTest, ClosingMidFloodLeavesTheStackWorking) {
  // The server sends without pause until its connection breaks.
  KernelServer flood(kKernel4, 7007, [](int fd) {
    Bytes chunk(65536, 'f');
    while (writeAllFd(fd, chunk.data(), chunk.size())) {
    }
    close(fd);
  });
  // The read proves that the flood has reached this stream before it is dropped. Each server
  // worker leaves its loop when send fails on the broken connection, which the server's destructor
  // relies on.
  for (int round = 0; round < 3; ++round) {
    Stream s = dial(kKernel4, 7007);
    auto r = get(io.spawn(readSome(s)));
    ASSERT_FALSE(r.ec) << r.ec.message();
    s = Stream();  // dropped while lwIP is still receiving for it
  }
  // A new connection with a full echo shows that the three broken ones left the stack usable.
  KernelServer echo(kKernel4, 7008, echoUntilEof);
  Stream s = dial(kKernel4, 7008);
  Bytes data = randomBytes(64 << 10, 3);
  auto [ec, back] = get(io.spawn(echoThrough(s, data)));
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(back == data);
}

TEST_F(TunTcpTest, ShutdownDuringTransfersFailsThemCleanly) {
  // Connections whose echo has got going (64 KiB each): the stack shuts down
  // once both are under way, not after a fixed sleep.
  std::atomic<int> flowing{0};
  // The workers use flowing by reference; it is declared before the server, whose destructor joins
  // them, so it outlives them.
  KernelServer server(kKernel4, 7009, [&flowing](int fd) {
    std::uint8_t buf[16384];
    std::size_t total = 0;
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0 || !writeAllFd(fd, buf, std::size_t(n))) break;
      // Counts each connection once. With total at 60000, a read of 16384 makes 76384, which
      // passes 65536 and increments flowing; from then on the first test is false and total stays
      // put.
      if (total < (64 << 10) && (total += std::size_t(n)) >= (64 << 10)) ++flowing;
    }
    close(fd);
  });
  std::vector<Bytes> data;
  std::vector<std::future<std::pair<error_code, Bytes>>> runs;
  std::vector<Stream> streams;
  for (int i = 0; i < 2; ++i) {
    // At 8 MiB each, a transfer that has just passed 64 KiB still has nearly all of its data to go
    // when the shutdown comes.
    data.push_back(randomBytes(8 << 20, 50 + unsigned(i)));
    streams.push_back(dial(kKernel4, 7009));
  }
  for (int i = 0; i < 2; ++i) runs.push_back(io.spawn(echoThrough(streams[i], data[i])));
  // Polls for about 10 seconds at most (1000 times 10 ms), so a stalled transfer ends in the
  // assertion below rather than a hang.
  for (int i = 0; i < 1000 && flowing.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(flowing.load(), 2) << "both transfers under way";
  stack->shutdown();
  for (auto& r : runs) {
    // Getting a result at all is part of the check: the shutdown must complete pending reads and
    // writes, or this would wait in vain.
    auto [ec, back] = get(r);
    // A transfer that finished before the shutdown is fine too; one that did
    // not reports the closed stack.
    if (ec) {
      EXPECT_EQ(ec, asio::error::network_down) << ec.message();
    }
  }
  EXPECT_EQ(stack->connectionCount(), 0u);
}

TEST_F(TunTcpTest, ListenerAcceptsKernelClient) {
  auto l = stack->listenTcp(7100);
  ASSERT_TRUE(l) << l.error().text();
  // Our side echoes whatever comes until the client closes.
  auto server = [](qv::TcpListener* l, Ctx ctx) -> Task<std::string> {
    auto s = co_await l->accept(ctx);
    if (!s) co_return "accept: " + s.error().text();
    std::string peer = s->remoteAddress();
    std::vector<char> buf(8192);
    for (;;) {
      auto [rec, n] = co_await s->async_read_some(asio::buffer(buf), qv::useTuple);
      // The client's half-close arrives as eof and is the normal way out, so it is tested before
      // other errors.
      if (rec == asio::error::eof) break;
      if (rec) co_return "read: " + rec.message();
      auto [wec, m] = co_await asio::async_write(*s, asio::buffer(buf.data(), n), qv::useTuple);
      if (wec) co_return "write: " + wec.message();
    }
    s->close();
    co_return peer;
  };
  auto served = io.spawn(server(&*l, ctxFor(std::chrono::seconds(60))));

  Bytes data = randomBytes(1 << 20, 9), back(data.size());
  // An ordinary kernel socket: this thread moved into the namespace during suite setup, so the
  // connection goes out through the TUN to the stack.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(7100);
  inet_pton(AF_INET, kStack4.c_str(), &a.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << strerror(errno);
  // Writes on a second thread while this one reads, since a megabyte sent without reading the echo
  // could fill the buffers on both sides and stall.
  std::thread writer([&] {
    writeAllFd(fd, data.data(), data.size());
    // Closes only the sending half, which ends the server's loop while the rest of the echo can
    // still be read.
    shutdown(fd, SHUT_WR);
  });
  std::size_t got = 0;
  while (got < back.size()) {
    ssize_t n = recv(fd, back.data() + got, back.size() - got, 0);
    if (n <= 0) break;
    got += std::size_t(n);
  }
  writer.join();
  close(fd);
  EXPECT_EQ(got, data.size());
  EXPECT_TRUE(back == data);
  // Also waits for the coroutine to finish, which uses the listener through a raw pointer. The
  // kernel picks the client's port, so only the address is compared.
  std::string peer = get(served);
  EXPECT_TRUE(peer.starts_with("10.99.0.1:")) << peer;
}

}  // namespace
