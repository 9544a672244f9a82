#include "net/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <atomic>
#include <future>
#include <thread>

namespace qv {

namespace {

// A server on 127.0.0.1:0 running on its own thread.
class LiveServer {
 public:
  explicit LiveServer(Handler h, std::function<void(HttpServerOptions&)> tune = {}) : guard_(io_.get_executor()) {
    HttpServerOptions o;
    o.handler = std::move(h);
    o.readHeaderTimeout = std::chrono::seconds(2);
    if (tune) tune(o);
    server_ = std::make_shared<HttpServer>(io_.get_executor(), o);
    EXPECT_FALSE(server_->listen("127.0.0.1:0"));
    port_ = server_->localEndpoint().port();
    asio::co_spawn(io_, serveTask(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LiveServer() {
    guard_.reset();
    io_.stop();
    thread_.join();
  }
  // Runs a graceful shutdown with the given limit; returns its error text.
  std::string shutdown(std::chrono::milliseconds limit) {
    std::promise<std::string> p;
    auto task = [&]() -> Task<void> {
      auto ctx = Context::withTimeout(Context::background(), limit, io_.get_executor());
      Error e = co_await server_->shutdown(ctx);
      p.set_value(e.text());
    };
    asio::co_spawn(io_, task(), asio::detached);
    return p.get_future().get();
  }
  unsigned short port() const { return port_; }

 private:
  Task<void> serveTask() { co_await server_->serve(); }
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::shared_ptr<HttpServer> server_;
  std::thread thread_;
  unsigned short port_ = 0;
};

int connectTo(unsigned short port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void sendAll(int fd, const std::string& s) { ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

// Reads until the text contains `until` (or the peer closes).
std::string readUntil(int fd, const std::string& until) {
  std::string out;
  char buf[4096];
  while (out.find(until) == std::string::npos) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Reads until the peer closes; closed is false when the read timed out or failed instead.
std::string readToClose(int fd, bool& closed) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      closed = n == 0;
      return out;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

// Requests for /slow that reached the handler, so a test knows one is in progress.
std::atomic<int> slowStarted{0};

// Waits until a /slow request is in its handler (polling; at most 10 s).
bool slowRequestStarted(int before) {
  for (int i = 0; i < 1000 && slowStarted.load() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return slowStarted.load() > before;
}

Handler echoHandler() {
  return [](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    if (r.path == "/broken") {
      w.write("first;");
      co_await w.flush();
      w.write("never sent");
      w.abort();
      co_return;
    }
    if (r.path == "/broken-early") {
      w.write("never sent");
      w.abort();
      co_return;
    }
    if (r.path == "/stream") {
      w.write("first;");
      co_await w.flush();
      w.write("second");
      co_return;
    }
    if (r.path == "/big") {
      // 64 MiB, far more than socket buffers hold, for a client that does not read.
      std::string chunk(64 << 10, 'x');
      for (int i = 0; i < 1024; ++i) {
        w.write(chunk);
        if (co_await w.flush()) co_return;
      }
      co_return;
    }
    if (r.path == "/slower") {
      ++slowStarted;
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::seconds(3));
      co_await t.async_wait(useTuple);
      w.write("slower done");
      co_return;
    }
    if (r.path == "/slow") {
      ++slowStarted;
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(300));
      co_await t.async_wait(useTuple);
      w.write("slow done");
      co_return;
    }
    auto body = co_await r.readBody(1 << 20);
    w.header().set("Content-Type", "text/plain");
    w.write(r.method + " " + r.path + " q=" + r.rawQuery + " body=" + body.value_or("?"));
  };
}

}  // namespace

TEST(HttpServer, KeepAliveHeadBodiesAndStreaming) {
  LiveServer s(echoHandler());
  int fd = connectTo(s.port());
  ASSERT_GE(fd, 0);
  sendAll(fd, "GET /a?x=1 HTTP/1.1\r\nHost: localhost\r\n\r\n");
  std::string r1 = readUntil(fd, "body=");
  EXPECT_NE(r1.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_NE(r1.find("Content-Length: 18"), std::string::npos) << r1;
  // The same connection serves the next request, with a body that waits for "100 Continue".
  sendAll(fd, "POST /b HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
  std::string cont = readUntil(fd, "\r\n\r\n");
  EXPECT_EQ(cont.rfind("HTTP/1.1 100 Continue", 0), 0u) << cont;
  sendAll(fd, "hello");
  std::string r2 = readUntil(fd, "body=hello");
  EXPECT_NE(r2.find("POST /b q= body=hello"), std::string::npos) << r2;
  // HEAD: the length of what GET would send, no body.
  sendAll(fd, "HEAD /c HTTP/1.1\r\nHost: localhost\r\n\r\n");
  std::string r3 = readUntil(fd, "\r\n\r\n");
  EXPECT_NE(r3.find("Content-Length: 16"), std::string::npos) << r3;
  // Streaming answers are chunked.
  sendAll(fd, "GET /stream HTTP/1.1\r\nHost: localhost\r\n\r\n");
  std::string r4 = readUntil(fd, "0\r\n\r\n");
  EXPECT_NE(r4.find("Transfer-Encoding: chunked"), std::string::npos) << r4;
  EXPECT_NE(r4.find("6\r\nfirst;\r\n6\r\nsecond\r\n0\r\n\r\n"), std::string::npos) << r4;
  close(fd);
}

// Every accepted connection has Nagle's algorithm off: a chunked answer goes
// out in several writes, and otherwise each kept-alive answer waits for the
// client's delayed ACK.
TEST(HttpServer, AcceptedConnectionsSendWithoutDelay) {
  LiveServer s(echoHandler());
  int fd = connectTo(s.port());
  ASSERT_GE(fd, 0);
  sendAll(fd, "GET /a HTTP/1.1\r\nHost: localhost\r\n\r\n");
  readUntil(fd, "body=");
  sockaddr_in mine{};
  socklen_t len = sizeof mine;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len), 0);
  // The server's end of this connection is the socket whose peer is our end.
  int found = 0;
  for (int other = 0; other < 4096; ++other) {
    sockaddr_in peer{};
    socklen_t plen = sizeof peer;
    if (other == fd || getpeername(other, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
    if (peer.sin_family != AF_INET || peer.sin_port != mine.sin_port || peer.sin_addr.s_addr != mine.sin_addr.s_addr)
      continue;
    int on = 0;
    socklen_t olen = sizeof on;
    ASSERT_EQ(getsockopt(other, IPPROTO_TCP, TCP_NODELAY, &on, &olen), 0);
    EXPECT_NE(on, 0);
    ++found;
  }
  EXPECT_EQ(found, 1);
  close(fd);
}

TEST(HttpServer, MalformedRequestGets400AndClose) {
  LiveServer s(echoHandler());
  int fd = connectTo(s.port());
  sendAll(fd, "NOT HTTP AT ALL\r\n\r\n");
  bool closed = false;
  std::string r = readToClose(fd, closed);
  EXPECT_EQ(r.rfind("HTTP/1.1 400", 0), 0u) << r;
  EXPECT_TRUE(r.ends_with("\r\n\r\n400 Bad Request")) << r;
  EXPECT_TRUE(closed) << "the server closes the connection";
  close(fd);
}

// A response the handler breaks off reaches the client as a broken one: the
// connection closes without the last chunk, or before anything was sent.
TEST(HttpServer, AbortedResponseEndsWithoutItsEnd) {
  LiveServer s(echoHandler());
  struct Case {
    std::string path, want;
  } cases[] = {
      {"/broken", "6\r\nfirst;\r\n"},
      {"/broken-early", ""},
  };
  for (const auto& c : cases) {
    int fd = connectTo(s.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET " + c.path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    bool closed = false;
    std::string r = readToClose(fd, closed);
    EXPECT_TRUE(closed) << c.path;
    EXPECT_TRUE(r.ends_with(c.want)) << c.path << ": " << r;
    EXPECT_EQ(r.find("0\r\n\r\n"), std::string::npos) << c.path << ": no last chunk";
    EXPECT_EQ(r.find("never sent"), std::string::npos) << c.path;
    close(fd);
  }
}

TEST(HttpServer, GracefulShutdownFinishesRequestsInProgress) {
  LiveServer s(echoHandler());
  int busy = connectTo(s.port());
  int idle = connectTo(s.port());
  ASSERT_GE(busy, 0);
  ASSERT_GE(idle, 0);
  int before = slowStarted.load();
  sendAll(busy, "GET /slow HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(slowRequestStarted(before));
  auto done = std::async(std::launch::async, [&] { return s.shutdown(std::chrono::seconds(5)); });
  std::string r = readUntil(busy, "slow done");
  EXPECT_NE(r.find("slow done"), std::string::npos);
  EXPECT_NE(r.find("Connection: close"), std::string::npos) << r;
  EXPECT_EQ(done.get(), "");
  char c;
  EXPECT_EQ(read(idle, &c, 1), 0) << "idle connections are closed";
  EXPECT_LT(connectTo(s.port()), 0) << "the listener is closed";
  close(busy);
  close(idle);
}

TEST(HttpServer, ShutdownPastItsLimitReportsTheDeadline) {
  LiveServer s(echoHandler());
  int busy = connectTo(s.port());
  int before = slowStarted.load();
  sendAll(busy, "GET /slow HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(slowRequestStarted(before));
  EXPECT_EQ(s.shutdown(std::chrono::milliseconds(20)), "context deadline exceeded");
  close(busy);
}

// A chunk's size line, its extensions and the trailers must fit in the
// read-ahead room: a line that never ends is a bad request, not a buffer
// that grows with what the client sends.
TEST(HttpServer, EndlessChunkLinesAreRefused) {
  LiveServer s(echoHandler());
  std::string junk(1 << 20, 'a');
  struct Case {
    std::string what, path, body;
  } cases[] = {
      {"extension, handler reads", "/read", "1;" + junk},
      {"extension, handler does not read", "/slow", "1;" + junk},
      {"trailer", "/read", "1\r\nx\r\n0\r\nX-Trailer: " + junk},
  };
  for (const auto& c : cases) {
    int fd = connectTo(s.port());
    ASSERT_GE(fd, 0);
    std::string req = "POST " + c.path + " HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body;
    std::thread writer([&] {
      // The server stops reading once it has refused; the rest may not go out.
      (void)!send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    });
    bool closed = false;
    std::string r = readToClose(fd, closed);
    shutdown(fd, SHUT_RDWR);
    writer.join();
    EXPECT_EQ(r.rfind("HTTP/1.1 400", 0), 0u) << c.what << ": " << r.substr(0, 200);
    EXPECT_TRUE(closed) << c.what;
    close(fd);
  }
}

// Reading a body and writing an answer each have a time limit without
// progress: a client that stops sending, or stops reading, loses its connection.
TEST(HttpServer, ClientsThatStallAreCutOff) {
  LiveServer s(echoHandler(), [](HttpServerOptions& o) { o.ioTimeout = std::chrono::milliseconds(300); });
  struct Case {
    std::string what, request;
    bool readsAnswer;
  } cases[] = {
      {"body that never comes", "POST /read HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4096\r\n\r\n{", true},
      {"answer nobody reads", "GET /big HTTP/1.1\r\nHost: localhost\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    int fd = connectTo(s.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, c.request);
    if (!c.readsAnswer) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    bool closed = false;
    std::string r = readToClose(fd, closed);
    EXPECT_TRUE(closed) << c.what << ": still open after the limit";
    if (!c.readsAnswer) {
      EXPECT_LT(r.size(), std::size_t{64} << 20) << c.what;
    }
    close(fd);
  }
}

// At the connection limit, the connection that has waited longest for its
// client makes room, so that a new client is always served; when every
// connection is at work in a handler, the newcomer is turned away.
TEST(HttpServer, ConnectionLimitMakesRoomFromStalledClients) {
  LiveServer s(echoHandler(), [](HttpServerOptions& o) { o.maxConnections = 3; });
  int stalled[3];
  for (int& fd : stalled) {
    fd = connectTo(s.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, "POST /read HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4096\r\n\r\n{");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int fresh = connectTo(s.port());
  sendAll(fresh, "GET /a HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_NE(readUntil(fresh, "body=").find("HTTP/1.1 200"), std::string::npos);
  bool closed = false;
  readToClose(stalled[0], closed);
  EXPECT_TRUE(closed) << "the oldest stalled connection made room";
  for (int fd : stalled) close(fd);
  close(fresh);

  LiveServer busy(echoHandler(), [](HttpServerOptions& o) { o.maxConnections = 2; });
  int workers[2];
  int before = slowStarted.load();
  for (int& fd : workers) {
    fd = connectTo(busy.port());
    sendAll(fd, "GET /slower HTTP/1.1\r\nHost: localhost\r\n\r\n");
  }
  for (int i = 0; i < 500 && slowStarted.load() < before + 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int turnedAway = connectTo(busy.port());
  ASSERT_GE(turnedAway, 0);
  char c;
  EXPECT_EQ(read(turnedAway, &c, 1), 0) << "closed at once";
  for (int fd : workers) EXPECT_NE(readUntil(fd, "slower done").find("slower done"), std::string::npos);
  for (int fd : workers) close(fd);
  close(turnedAway);
}

}  // namespace qv
