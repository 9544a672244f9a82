#include "net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "net/http_server.h"
#include "net/tcp_stream.h"

namespace qv {

namespace {

// A server and a client on one io_context; the client dials the server over
// loopback TCP and counts the connections it opens.
class ClientFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpServerOptions so;
    so.handler = [this](ResponseWriter& w, HttpRequest& r) -> Task<void> { co_await serveTest(w, r); };
    server_ = std::make_shared<HttpServer>(io_.get_executor(), so);
    ASSERT_FALSE(server_->listen("127.0.0.1:0"));
    asio::co_spawn(io_, serveLoop(), asio::detached);
  }
  void TearDown() override {
    auto stop = [this]() -> Task<void> {
      co_await server_->shutdown(Context::withTimeout(Context::background(), std::chrono::seconds(1), io_.get_executor()));
    };
    asio::co_spawn(io_, stop(), asio::detached);
    io_.run_for(std::chrono::seconds(2));
  }
  Task<void> serveLoop() { co_await server_->serve(); }
  Task<void> serveTest(ResponseWriter& w, HttpRequest& r) {
    if (r.path.ends_with("/stream")) {
      for (int i = 0; i < 3; ++i) {
        w.write("part" + std::to_string(i) + ";");
        co_await w.flush();
      }
      co_return;
    }
    if (r.path.ends_with("/silent")) {
      co_await sleepCtx(r.ctx, std::chrono::seconds(5));
      co_return;
    }
    if (r.path == "/big") {
      w.write(std::string(1 << 20, 'x'));
      co_return;
    }
    auto body = co_await r.readBody(1 << 20);
    w.header().set("X-Method", r.method);
    w.write("path=" + r.path + " body=" + body.value_or(""));
  }
  std::shared_ptr<HttpClient> client(std::chrono::milliseconds headLimit = std::chrono::seconds(25)) {
    HttpClientOptions o;
    auto port = std::to_string(server_->localEndpoint().port());
    o.dial = [this, port](Ctx ctx) -> Task<Result<Stream>> {
      ++dials_;
      co_return co_await dialTcp(ctx, "127.0.0.1", port);
    };
    o.responseHeaderTimeout = headLimit;
    return HttpClient::make(o);
  }
  // Runs one coroutine to completion on the shared io_context.
  template <class T>
  T run(Task<T> t) {
    std::optional<T> out;
    auto wrap = [&](Task<T> inner) -> Task<void> { out = co_await std::move(inner); };
    asio::co_spawn(io_, wrap(std::move(t)), asio::detached);
    while (!out) io_.run_one_for(std::chrono::seconds(10));
    return std::move(*out);
  }
  Task<std::string> fetch(std::shared_ptr<HttpClient> c, std::string method, std::string path, std::string body = {}) {
    ClientRequest req;
    req.method = method;
    req.url = "https://db1/control/v1/api/v1" + path;
    req.body = body;
    auto r = co_await c->send(req);
    if (!r) co_return "error: " + r.error().text();
    auto b = co_await (*r)->readAll();
    co_return std::to_string((*r)->status) + " " + b.value_or("?");
  }

  asio::io_context io_;
  std::shared_ptr<HttpServer> server_;
  std::atomic<int> dials_{0};
};

Task<void> serveOn(std::shared_ptr<HttpServer> s) { co_await s->serve(); }
Task<void> shutdownOf(std::shared_ptr<HttpServer> s, asio::any_io_executor ex) {
  co_await s->shutdown(Context::withTimeout(Context::background(), std::chrono::seconds(1), ex));
}

// Hands out the pieces in turn; an empty optional stands for a read error.
Task<Result<std::size_t>> nextPiece(std::shared_ptr<std::vector<std::optional<std::string>>> pieces, char* buf,
                                    std::size_t n) {
  if (pieces->empty()) co_return std::size_t{0};
  auto& front = pieces->front();
  if (!front) co_return fail("browser went away");
  std::size_t k = std::min(n, front->size());
  std::copy_n(front->data(), k, buf);
  front->erase(0, k);
  if (front->empty()) pieces->erase(pieces->begin());
  co_return k;
}

}  // namespace

// A streamed body goes out chunked and arrives whole; a source that fails
// ends the request with its error, and its connection is not kept.
TEST_F(ClientFixture, StreamedBodies) {
  auto c = client();
  struct Case {
    std::vector<std::optional<std::string>> pieces;
    std::string want;
    std::size_t idleAfter;
  };
  const std::vector<Case> cases = {
      {{"ab", "cd", std::string(70000, 'e')}, "200 path=/control/v1/api/v1/echo body=abcd" + std::string(70000, 'e'), 1},
      {{}, "200 path=/control/v1/api/v1/echo body=", 1},
      {{"ab", std::nullopt},
       "error: Post \"https://db1/control/v1/api/v1/echo\": read request body: browser went away", 0},
  };
  for (const auto& tc : cases) {
    auto pieces = std::make_shared<std::vector<std::optional<std::string>>>(tc.pieces);
    auto send = [&]() -> Task<std::string> {
      ClientRequest req;
      req.method = "POST";
      req.url = "https://db1/control/v1/api/v1/echo";
      req.headers.set("Content-Length", "999");  // replaced by the chunked framing
      req.bodySource = [pieces](char* buf, std::size_t n) { return nextPiece(pieces, buf, n); };
      auto r = co_await c->send(req);
      if (!r) co_return "error: " + r.error().text();
      auto b = co_await (*r)->readAll();
      co_return std::to_string((*r)->status) + " " + b.value_or("?");
    };
    std::string got = run(send());
    EXPECT_EQ(got.size(), tc.want.size());
    EXPECT_TRUE(got == tc.want) << got.substr(0, 200);
    EXPECT_EQ(c->idleCount(), tc.idleAfter);
  }
  EXPECT_EQ(dials_, 1);
}

TEST_F(ClientFixture, KeepAliveReusesOneConnection) {
  auto c = client();
  EXPECT_EQ(run(fetch(c, "GET", "/about")), "200 path=/control/v1/api/v1/about body=");
  EXPECT_EQ(run(fetch(c, "POST", "/pairing/token", R"({"role":"observe"})")),
            R"(200 path=/control/v1/api/v1/pairing/token body={"role":"observe"})");
  EXPECT_EQ(run(fetch(c, "GET", "/stream")), "200 part0;part1;part2;");
  EXPECT_EQ(dials_, 1);
  EXPECT_EQ(c->idleCount(), 1u);
}

// The server ends a kept-alive connection after a short idle time, as
// agents and most servers do: the pool notices while the connection sits
// idle, and the next request (a POST, which is never sent twice) goes out
// on a new connection instead of failing on the dead one.
TEST_F(ClientFixture, ConnectionClosedByTheServerWhileIdleIsNotHandedOut) {
  HttpServerOptions so;
  so.readHeaderTimeout = std::chrono::milliseconds(100);
  so.handler = [](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    auto body = co_await r.readBody(1 << 10);
    w.write(r.method + " " + body.value_or("?"));
  };
  auto quick = std::make_shared<HttpServer>(io_.get_executor(), so);
  ASSERT_FALSE(quick->listen("127.0.0.1:0"));
  asio::co_spawn(io_, serveOn(quick), asio::detached);
  HttpClientOptions o;
  auto port = std::to_string(quick->localEndpoint().port());
  o.dial = [this, port](Ctx ctx) -> Task<Result<Stream>> {
    ++dials_;
    co_return co_await dialTcp(ctx, "127.0.0.1", port);
  };
  auto c = HttpClient::make(o);

  EXPECT_EQ(run(fetch(c, "GET", "/a")), "200 GET ");
  EXPECT_EQ(c->idleCount(), 1u);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (c->idleCount() > 0 && std::chrono::steady_clock::now() < until) io_.run_one_for(std::chrono::milliseconds(50));
  EXPECT_EQ(c->idleCount(), 0u) << "the closed connection left the pool";
  EXPECT_EQ(run(fetch(c, "POST", "/b", "x")), "200 POST x");
  EXPECT_EQ(dials_, 2);

  // A connection taken from the pool still gets its whole answer: the
  // pool's idle read hands over what it read.
  EXPECT_EQ(run(fetch(c, "POST", "/c", "y")), "200 POST y");
  EXPECT_EQ(dials_, 2);
  asio::co_spawn(io_, shutdownOf(quick, io_.get_executor()), asio::detached);
}

TEST_F(ClientFixture, ResponseClosedEarlyDropsItsConnection) {
  auto c = client();
  auto partial = [&]() -> Task<std::string> {
    ClientRequest req;
    req.url = "https://db1/big";
    auto r = co_await c->send(req);
    char buf[100];
    auto n = co_await (*r)->readSome(buf, sizeof buf);
    (*r)->close();
    co_return std::to_string(n.value_or(0));
  };
  EXPECT_EQ(run(partial()), "100");
  EXPECT_EQ(c->idleCount(), 0u);
  EXPECT_EQ(run(fetch(c, "GET", "/x")).substr(0, 3), "200");
  EXPECT_EQ(dials_, 2);
}

TEST_F(ClientFixture, ErrorsCarryTheRequestWrapper) {
  auto c = client(std::chrono::milliseconds(100));
  auto r = run(fetch(c, "GET", "/silent"));
  EXPECT_EQ(r, "error: Get \"https://db1/control/v1/api/v1/silent\": net/http: timeout awaiting response headers");
  auto failing = [&]() -> Task<Error> {
    HttpClientOptions o;
    o.dial = [](Ctx) -> Task<Result<Stream>> { co_return fail("wireguard is not up"); };
    auto dead = HttpClient::make(o);
    ClientRequest req;
    req.method = "POST";
    req.url = "https://db2/control/v1/api/v1/pairing/token";
    auto resp = co_await dead->send(req);
    co_return resp ? Error() : resp.error();
  };
  Error e = run(failing());
  EXPECT_EQ(e.text(), "Post \"https://db2/control/v1/api/v1/pairing/token\": wireguard is not up");
  EXPECT_TRUE(e.is(ErrKind::Request));
  EXPECT_EQ(e.find(ErrKind::Request).cause().text(), "wireguard is not up");
}

TEST_F(ClientFixture, AbandonedDialIsKeptForTheNextRequest) {
  HttpClientOptions o;
  auto port = std::to_string(server_->localEndpoint().port());
  // A slow tunnel: the dial finishes only when the test lets it, after its request gave up.
  auto release = std::make_shared<asio::steady_timer>(io_, asio::steady_timer::time_point::max());
  o.dial = [this, port, release](Ctx ctx) -> Task<Result<Stream>> {
    ++dials_;
    co_await release->async_wait(useTuple);
    co_return co_await dialTcp(ctx, "127.0.0.1", port);
  };
  auto c = HttpClient::make(o);
  auto impatient = [&]() -> Task<std::string> {
    ClientRequest req;
    req.url = "https://db1/x";
    req.ctx = Context::withTimeout(Context::background(), std::chrono::milliseconds(20), io_.get_executor());
    auto r = co_await c->send(req);
    co_return r ? "ok" : r.error().text();
  };
  EXPECT_EQ(run(impatient()), "Get \"https://db1/x\": context deadline exceeded");
  release->cancel();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (c->idleCount() == 0 && std::chrono::steady_clock::now() < until) io_.run_one_for(std::chrono::milliseconds(50));
  EXPECT_EQ(c->idleCount(), 1u) << "the connection opened anyway is pooled";
  EXPECT_EQ(run(fetch(c, "GET", "/y")).substr(0, 3), "200");
  EXPECT_EQ(dials_, 1);
}

}  // namespace qv
