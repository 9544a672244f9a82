/*
 * Drives the HTTP client against servers on the same io_context and checks pooling, streamed
 * bodies, error texts and its handling of odd answers. Client, server and timers share one thread,
 * so nothing moves unless a test runs the loop; the helpers spawn a coroutine and turn the loop
 * until its result is there. The first fixture uses the real HttpServer and counts dials, which
 * together with the idle count shows whether a connection was reused. The second plays scripted
 * bytes from a bare socket, for answers that a proper server would not send.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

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
    // Port 0 lets the system choose a free port, which client() reads back from the server. A true
    // Error means that listening failed.
    ASSERT_FALSE(server_->listen("127.0.0.1:0"));
    asio::co_spawn(io_, serveLoop(), asio::detached);
  }
  void TearDown() override {
    auto stop = [this]() -> Task<void> {
      co_await server_->shutdown(Context::withTimeout(Context::background(), std::chrono::seconds(1), io_.get_executor()));
    };
    asio::co_spawn(io_, stop(), asio::detached);
    // Shutdown makes progress only while the loop runs. The two seconds outlast its own limit of
    // one second, and the lambda above stays alive meanwhile.
    io_.run_for(std::chrono::seconds(2));
  }
  Task<void> serveLoop() { co_await server_->serve(); }
  Task<void> serveTest(ResponseWriter& w, HttpRequest& r) {
    // Matched by ending, because fetch puts a prefix before the path. /big is compared whole, so
    // only a request that sets its own URL reaches it.
    if (r.path.ends_with("/stream")) {
      for (int i = 0; i < 3; ++i) {
        w.write("part" + std::to_string(i) + ";");
        co_await w.flush();
      }
      co_return;
    }
    if (r.path.ends_with("/silent")) {
      // Longer than the 100 ms head limit that the error test sets, so the client gives up first.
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
    // The host in the URL is ignored: db1 and any other name end up at the test server over plain
    // TCP. The counter goes up before connecting, so failed attempts count too.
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
    // The optional doubles as the finished flag, and T needs no default constructor. The wrapper
    // writes to it by reference, which holds because this function does not return before it is
    // set.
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
    // A question mark stands for a body that failed after a good head; a request that failed
    // earlier returned with "error: " above.
    co_return std::to_string((*r)->status) + " " + b.value_or("?");
  }

  // Declared first and so destroyed last, after the server that was built on its executor.
  asio::io_context io_;
  std::shared_ptr<HttpServer> server_;
  std::atomic<int> dials_{0};
};

// The server comes in by value, so the coroutine itself keeps it alive for as long as it serves.
Task<void> serveOn(std::shared_ptr<HttpServer> s) { co_await s->serve(); }
Task<void> shutdownOf(std::shared_ptr<HttpServer> s, asio::any_io_executor ex) {
  co_await s->shutdown(Context::withTimeout(Context::background(), std::chrono::seconds(1), ex));
}

// Hands out the pieces in turn; an empty optional stands for a read error.
Task<Result<std::size_t>> nextPiece(std::shared_ptr<std::vector<std::optional<std::string>>> pieces, char* buf,
                                    std::size_t n) {
  // Zero bytes mean the end of the body.
  if (pieces->empty()) co_return std::size_t{0};
  auto& front = pieces->front();
  if (!front) co_return fail("browser went away");
  // A piece longer than the buffer goes out over several calls: with room for 16384 bytes, the
  // 70000 byte piece takes four full reads and a last one of 4464.
  std::size_t k = std::min(n, front->size());
  std::copy_n(front->data(), k, buf);
  front->erase(0, k);
  // A used-up piece must go at once; left in place, it would yield zero bytes next time and end
  // the body early.
  if (front->empty()) pieces->erase(pieces->begin());
  co_return k;
}

}  // namespace

// A streamed body goes out chunked and arrives whole; a source that fails
// ends the request with its error, and its connection is not kept.
TEST_F(ClientFixture, StreamedBodies) {
  // One client serves all cases, so the pool carries over: the first case dials, the second and
  // third reuse that connection, and the failing third one drops it. Hence a single dial in all.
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
    // A fresh copy, because nextPiece eats up the pieces as it hands them out.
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
    // EXPECT_TRUE with a cut-off message keeps a mismatch from printing 70000 characters.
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
  // The chunked answer has to be read to its end as well before its connection can go back to the
  // pool.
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
  // This limit also covers the wait for the next request, so an idle connection is closed after
  // 100 ms.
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
  // The pool can notice the close only while the loop runs. The limit of ten seconds turns a
  // missed close into a failed check instead of a hang.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (c->idleCount() > 0 && std::chrono::steady_clock::now() < until) io_.run_one_for(std::chrono::milliseconds(50));
  EXPECT_EQ(c->idleCount(), 0u) << "the closed connection left the pool";
  EXPECT_EQ(run(fetch(c, "POST", "/b", "x")), "200 POST x");
  EXPECT_EQ(dials_, 2);

  // A connection taken from the pool still gets its whole answer: the
  // pool's idle read hands over what it read.
  EXPECT_EQ(run(fetch(c, "POST", "/c", "y")), "200 POST y");
  EXPECT_EQ(dials_, 2);
  // TearDown stops only server_, so this one needs its own shutdown, which runs during TearDown's
  // turn of the loop.
  asio::co_spawn(io_, shutdownOf(quick, io_.get_executor()), asio::detached);
}

TEST_F(ClientFixture, ResponseClosedEarlyDropsItsConnection) {
  auto c = client();
  auto partial = [&]() -> Task<std::string> {
    ClientRequest req;
    req.url = "https://db1/big";
    auto r = co_await c->send(req);
    char buf[100];
    // Takes 100 bytes of a body of 1 MiB. The rest is still on its way, and on a reused connection
    // it would be taken for the start of the next answer, so closing has to drop the connection.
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
  // The wrapper writes the method as "Get" and quotes the URL before the cause.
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
  // The wrapper has a kind of its own, and the dial's error stays reachable beneath it without the
  // method and URL.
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
    // The timer is set to the end of time, so only cancel() ends this wait. useTuple returns the
    // cancellation as a value instead of throwing it, and the dial goes on.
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
  // No method was set on the request, and the text shows that it went out as a GET.
  EXPECT_EQ(run(impatient()), "Get \"https://db1/x\": context deadline exceeded");
  // Only now, with its request already failed, may the dial finish. The later request to /y then
  // finds the connection in the pool, which keeps the count at one dial.
  release->cancel();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (c->idleCount() == 0 && std::chrono::steady_clock::now() < until) io_.run_one_for(std::chrono::milliseconds(50));
  EXPECT_EQ(c->idleCount(), 1u) << "the connection opened anyway is pooled";
  EXPECT_EQ(run(fetch(c, "GET", "/y")).substr(0, 3), "200");
  EXPECT_EQ(dials_, 1);
}

}  // namespace qv

namespace qv {

namespace {

// A server that answers each connection's first request with scripted bytes,
// as a lying agent would.
struct ScriptedServer {
  explicit ScriptedServer(asio::io_context& io)
      : acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}
  asio::ip::tcp::acceptor acceptor;
  std::vector<std::string> answers;  // by connection; the last one for all later ones
  int connections = 0;
};

Task<void> answerOnce(asio::ip::tcp::socket s, std::string answer) {
  std::string got;
  char buf[4096];
  // Reads on until the blank line that ends the request head, since the head may arrive in several
  // parts.
  while (got.find("\r\n\r\n") == std::string::npos) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), useTuple);
    if (ec) co_return;
    got.append(buf, n);
  }
  co_await asio::async_write(s, asio::buffer(answer), useTuple);
  // Returning would destroy the socket and close the connection. A second request also ends this
  // read, but it gets no answer.
  co_await s.async_read_some(asio::buffer(buf), useTuple);  // until the client goes
}

Task<void> serveScripted(std::shared_ptr<ScriptedServer> ss) {
  for (;;) {
    auto [ec, sock] = co_await ss->acceptor.async_accept(useTuple);
    if (ec) co_return;
    // With two answers, connections 0, 1 and 2 get answers 0, 1 and 1. The list must hold at least
    // one, or the subtraction would wrap around.
    std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(ss->connections++), ss->answers.size() - 1);
    asio::co_spawn(ss->acceptor.get_executor(), answerOnce(std::move(sock), ss->answers[i]), asio::detached);
  }
}

class ScriptedFixture : public ::testing::Test {
 protected:
  // Each call also replaces the client, so a second script in the same test starts with an empty
  // pool.
  std::shared_ptr<ScriptedServer> serve(std::vector<std::string> answers) {
    auto ss = std::make_shared<ScriptedServer>(io_);
    ss->answers = std::move(answers);
    asio::co_spawn(io_, serveScripted(ss), asio::detached);
    HttpClientOptions o;
    auto port = std::to_string(ss->acceptor.local_endpoint().port());
    o.dial = [port](Ctx ctx) -> Task<Result<Stream>> { co_return co_await dialTcp(ctx, "127.0.0.1", port); };
    client_ = HttpClient::make(o);
    return ss;
  }
  std::string fetch() {
    std::optional<std::string> out;
    auto task = [&]() -> Task<void> {
      ClientRequest req;
      req.url = "https://db1/x";
      auto r = co_await client_->send(req);
      if (!r) {
        // A failure before the head gives "error: ..."; one while reading the body gives the
        // status first, as in "200 error: ...". The chunk test relies on this difference.
        out = "error: " + r.error().text();
        co_return;
      }
      auto b = co_await (*r)->readAll();
      out = std::to_string((*r)->status) + " " + (b ? *b : "error: " + b.error().text());
    };
    asio::co_spawn(io_, task(), asio::detached);
    while (!out) io_.run_one_for(std::chrono::seconds(10));
    return *out;
  }
  asio::io_context io_;
  std::shared_ptr<HttpClient> client_;
};

}  // namespace

// Interim heads come before the answer and are skipped; the answer is the
// final head's.
TEST_F(ScriptedFixture, InterimHeadsAreNotTheAnswer) {
  serve({"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
  EXPECT_EQ(fetch(), "200 ok");
  std::string many;
  // Two interim heads were skipped above; twenty must run into the client's limit, even though a
  // proper answer follows them.
  for (int i = 0; i < 20; ++i) many += "HTTP/1.1 100 Continue\r\n\r\n";
  serve({many + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
  EXPECT_NE(fetch().find("too many interim responses"), std::string::npos);
}

// Bytes past the answer's end were never asked for: the connection that
// carried them is not reused, so they cannot become the next answer.
TEST_F(ScriptedFixture, BytesPastTheAnswerAreNeverTheNextAnswer) {
  // Content-Length 2 covers just "ok"; the second head and its body follow in the same write. Were
  // the connection reused, the next fetch would return "smuggled" instead of the second script's
  // "real".
  auto ss = serve({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nsmuggled",
                   "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nreal"});
  EXPECT_EQ(fetch(), "200 ok");
  EXPECT_EQ(fetch(), "200 real");
  EXPECT_EQ(ss->connections, 2);
  EXPECT_EQ(client_->idleCount(), 1u) << "a clean connection is still kept";
}

// A chunk line that never ends fails the read instead of growing the buffer
// with whatever the server sends.
TEST_F(ScriptedFixture, EndlessChunkLinesFailTheRead) {
  // The "1;" announces a chunk of one byte and opens an extension, followed by 8 MiB without a
  // line end.
  serve({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(8 << 20, 'a')});
  std::string r = fetch();
  // The head was fine, so the status comes first and the error belongs to the body.
  EXPECT_EQ(r.rfind("200 error: ", 0), 0u) << r.substr(0, 200);
}

}  // namespace qv
