// DialRelay against in-process relays over loopback TLS: the request on the
// wire, the joined stream, refusals, failures, deadlines and chains.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "control/fixtures/pki.h"
#include "control/fixtures/probes.h"
#include "control/fixtures/test_agent.h"
#include "control/relay.h"
#include "control/relay_request.h"
#include "net/tls_stream.h"

namespace qv::control {
namespace {

using namespace std::chrono_literals;
using testing::TestAgent;

// The test relay and the console's side share one io_context, so a test's coroutines take turns on
// it. The constructor uses io and pki to build relay, so these two have to stay declared before
// it.
class Relay : public ::testing::Test {
 protected:
  Relay() : relay(io, pki.agent("relay").serverTls) {}

  // Dials the relay's TCP port, wrapped so that closing is seen.
  Task<Result<Stream>> tcpTo(const TestAgent& a) {
    auto s = co_await dialTcp(Context::background(), a.host(), a.port());
    if (!s) co_return s;
    co_return testing::closeProbe(*s, closes);
  }

  // DialRelay through `relay` to target under ctx.
  Result<Stream> dial(std::string target, Ctx ctx = Context::background(), std::string settingsOf = "relay") {
    // runTask drives io until the coroutine is done, so the locals captured by reference live long
    // enough. settingsOf picks the agent whose settings the client uses; a name other than "relay"
    // serves to make the handshake fail.
    auto settings = pki.clientTLS(settingsOf);
    auto run = [&]() -> Task<Result<Stream>> {
      auto s = co_await tcpTo(relay);
      if (!s) co_return s;
      co_return co_await DialRelay(ctx, *s, settings, target);
    };
    return testing::runTask(io, run());
  }

  asio::io_context io;
  testing::TestPki pki;
  TestAgent relay;
  // Shared with the streams that tcpTo wraps, so a close still counts after the stream has gone
  // into DialRelay. Tests with several cases set it back to 0 before each.
  std::shared_ptr<int> closes = std::make_shared<int>(0);
};

// Answers with the given bytes in one write, then waits for the console to close.
TestAgent::RelayScript answerWith(std::string bytes, bool closeAfter = true) {
  // With closeAfter false, a refusal can finish on the console's side only by its own framing,
  // since no end of stream comes before the console closes.
  return [bytes, closeAfter](Stream s, std::string) -> Task<void> {
    co_await testing::writeStr(s, bytes);
    if (!closeAfter) co_await testing::readN(s, 1);  // keep the connection open until the console ends it
    s.close();
  };
}

TEST_F(Relay, TargetIsEscapedInTheQuery) {
  relay.script(answerWith("HTTP/1.1 101 Switching Protocols\r\n\r\n"));
  struct Case {
    std::string target, query;
  } cases[] = {
      {"db 2", "target=db+2"},
      {"a/b", "target=a%2Fb"},
      {"192.0.2.7:9443", "target=192.0.2.7%3A9443"},
  };
  for (const auto& c : cases) {
    auto s = dial(c.target);
    ASSERT_TRUE(s) << s.error().text();
    s->close();
    // back() on an empty vector is undefined, so this check has to be fatal. The relay records the
    // target both as it arrived in the query and decoded.
    ASSERT_FALSE(relay.state().rawQueries.empty());
    EXPECT_EQ(relay.state().rawQueries.back(), c.query);
    EXPECT_EQ(relay.state().targets.back(), c.target);
  }
}

// A bare TLS listener that records the first read after the handshake (the
// whole request arrives in it, so it went out in one write) and the protocol
// chosen by ALPN.
TEST_F(Relay, RequestArrivesWholeInOneRead) {
  asio::ip::tcp::acceptor acc(io, {asio::ip::make_address("127.0.0.1"), 0});
  auto serverTls = pki.agent("relay").serverTls;
  std::string first, alpn;
  auto serverSide = [&]() -> Task<void> {
    auto [ec, sock] = co_await acc.async_accept(useTuple);
    auto tls = co_await tlsServer(Context::background(), makeTcpStream(std::move(sock)), serverTls);
    if (!tls) co_return;
    alpn = negotiatedAlpn(*tls);
    char buf[4096];
    auto [rec, n] = co_await tls->async_read_some(asio::buffer(buf), useTuple);
    first.assign(buf, n);
    // Sent after first and alpn are stored. The client cannot finish without this answer, so both
    // are set when runTask returns.
    co_await testing::writeStr(*tls, "HTTP/1.1 101 Switching Protocols\r\n\r\n");
  };
  asio::co_spawn(io, serverSide(), asio::detached);
  auto settings = pki.clientTLS("relay");
  auto port = std::to_string(acc.local_endpoint().port());
  auto client = [&]() -> Task<Result<Stream>> {
    auto s = co_await dialTcp(Context::background(), "127.0.0.1", port);
    if (!s) co_return s;
    co_return co_await DialRelay(Context::background(), *s, settings, "db 2");
  };
  auto r = testing::runTask(io, client());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(first, relayRequest("db 2"));
  // The settings offer no protocol themselves; DialRelay adds it for its own handshake.
  EXPECT_EQ(alpn, "http/1.1");
  r->close();
}

TEST_F(Relay, BytesArrivingWithTheAnswerAreReadFirst) {
  relay.script([](Stream s, std::string) -> Task<void> {
    // One write carries the head and 17 more bytes, so reading the head may take in some of the
    // target's data. DialRelay has to hand these back before anything read later.
    co_await testing::writeStr(s, "HTTP/1.1 101 Switching Protocols\r\n\r\nhello from target");
    std::string ping = co_await testing::readN(s, 4);
    co_await testing::writeStr(s, ping == "ping" ? "pong" : "what");
    s.close();
  });
  auto settings = pki.clientTLS("relay");
  std::string first, second;
  auto run = [&]() -> Task<Result<Stream>> {
    auto s = co_await tcpTo(relay);
    if (!s) co_return s;
    auto r = co_await DialRelay(Context::background(), *s, settings, "db1");
    if (!r) co_return r;
    first = co_await testing::readN(*r, 17);
    co_await testing::writeStr(*r, "ping");
    second = co_await testing::readN(*r, 4);
    co_return r;
  };
  auto r = testing::runTask(io, run());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(first, "hello from target");
  EXPECT_EQ(second, "pong");
  EXPECT_EQ(*closes, 0);
  r->close();
  EXPECT_EQ(*closes, 1) << "closing the joined stream closes the stream beneath";
}

TEST_F(Relay, RefusalsCloseTheStream) {
  std::string longJson = "{\"error\":\"" + std::string(3000, 'e') + "\"}";
  // The chunked case splits the JSON inside the word "error": 5 bytes, then hexadecimal 10, that
  // is 16 bytes including three trailing spaces, are joined before the message is taken out. Over
  // 2048 bytes the JSON is cut and no longer parses, so its raw text is shown.
  struct Case {
    const char* name;
    std::string answer;
    bool closeAfter;
    std::string err;
  } cases[] = {
      {"json", "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 30\r\n\r\n{\"error\":\"db9 is not my peer\"}",
       false, "relay refused (HTTP 403): db9 is not my peer"},
      {"plain text to the end", "HTTP/1.1 403 Forbidden\r\n\r\nnot allowed", true, "relay refused (HTTP 403): not allowed"},
      {"empty", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false, "relay refused (HTTP 403): "},
      {"empty to the end", "HTTP/1.1 502 Bad Gateway\r\n\r\n", true, "relay refused (HTTP 502): "},
      {"chunked json", "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"err\r\n10\r\nor\":\"no db9\"}   \r\n0\r\n\r\n",
       false, "relay refused (HTTP 404): no db9"},
      {"json over 2048 bytes", "HTTP/1.1 403 Forbidden\r\nContent-Length: " + std::to_string(longJson.size()) + "\r\n\r\n" + longJson,
       false, "relay refused (HTTP 403): " + longJson.substr(0, 2048)},
      {"200 is a refusal too", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, "relay refused (HTTP 200): ok"},
  };
  for (const auto& c : cases) {
    relay.script(answerWith(c.answer, c.closeAfter));
    *closes = 0;
    auto r = dial("db9");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), c.err) << c.name;
    // Exactly one close: the refused stream is neither left open nor closed twice.
    EXPECT_EQ(*closes, 1) << c.name;
  }
}

TEST_F(Relay, BrokenAnswersAndTlsFailuresCloseTheStream) {
  pki.agent("stranger");  // trusted, but not the relay's authority
  // Nothing at all before the end reads as EOF, a part of a head as unexpected EOF. The prefix
  // "relay tls: " marks a failed handshake, "relay: " a bad or missing answer after it.
  struct Case {
    const char* name;
    std::string answer;
    std::string settingsOf;
    std::string errPrefix;
  } cases[] = {
      {"garbage", "garbage\r\n\r\n", "relay", "relay: malformed HTTP response"},
      {"closed before answering", "", "relay", "relay: EOF"},
      {"closed inside the head", "HTTP/1.1 101 Swi", "relay", "relay: unexpected EOF"},
      {"head too long", "HTTP/1.1 101 OK\r\nX: " + std::string(5000, 'a') + "\r\n\r\n", "relay", "relay: response head too long"},
      {"wrong authority", "", "stranger", "relay tls: "},
  };
  for (const auto& c : cases) {
    relay.script(answerWith(c.answer));
    *closes = 0;
    auto r = dial("db1", Context::background(), c.settingsOf);
    ASSERT_FALSE(r) << c.name;
    // Compared as a prefix, because the TLS library may word the rest of a handshake error.
    EXPECT_EQ(r.error().text().rfind(c.errPrefix, 0), 0u) << c.name << ": " << r.error().text();
    EXPECT_GE(*closes, 1) << c.name;
  }
}

TEST_F(Relay, CallersSettingsKeepTheirProtocols) {
  relay.script(answerWith("HTTP/1.1 101 Switching Protocols\r\n\r\n"));
  // These settings carry a TLS context that both connections use. If DialRelay wrote its protocol
  // into that context, the second handshake would agree on it and the test would fail.
  auto settings = pki.clientTLS("relay");
  auto run = [&]() -> Task<Result<std::string>> {
    auto s = co_await dialTcp(Context::background(), relay.host(), relay.port());
    if (!s) co_return fail(s.error());
    auto r = co_await DialRelay(Context::background(), *s, settings, "db1");
    if (!r) co_return fail(r.error());
    r->close();
    // The same settings used directly offer no ALPN, so the server picks none.
    auto s2 = co_await dialTcp(Context::background(), relay.host(), relay.port());
    if (!s2) co_return fail(s2.error());
    TlsClientOptions opt;
    opt.ctx = settings.ctx;
    opt.serverName = settings.serverName;
    auto t = co_await tlsClient(Context::background(), *s2, opt);
    if (!t) co_return fail(t.error());
    std::string alpn = negotiatedAlpn(*t);
    t->close();
    co_return alpn;
  };
  auto r = testing::runTask(io, run());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, "");
}

// Accepts the upgrade request and never answers.
TestAgent::RelayScript silent() {
  return [](Stream s, std::string) -> Task<void> {
    co_await testing::readN(s, 1);  // until the console closes
    s.close();
  };
}

TEST_F(Relay, ContextDeadlineBoundsTheHandshake) {
  relay.script(silent());
  // The timer runs on the same io that the dial drives. 300 ms is far below the default of 15 s,
  // so the caller's deadline is the one that ends the wait.
  auto ctx = Context::withTimeout(Context::background(), 300ms, io.get_executor());
  auto r = dial("db1", ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "relay: context deadline exceeded");
  // The kind lets callers recognise a timeout without reading the text.
  EXPECT_TRUE(r.error().is(ErrKind::Timeout));
  EXPECT_GE(*closes, 1);
}

TEST_F(Relay, CancelledContextEndsTheHandshake) {
  relay.script(silent());
  auto ctx = Context::withCancel(Context::background());
  // Armed before dial(), which blocks until its coroutine ends; the timer then fires on the same
  // io while the relay keeps silent. The handler holds its own copy of ctx.
  asio::steady_timer t(io, 200ms);
  t.async_wait([ctx](error_code) { ctx->cancel(); });
  auto r = dial("db1", ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "relay: context canceled");
  EXPECT_GE(*closes, 1);
}

// Without a deadline of the caller, the handshake still ends (after 15 s).
TEST_F(Relay, DefaultDeadlineWithoutContextDeadline) {
  relay.script(silent());
  auto ctx = Context::background();
  // Checks the premise: with a deadline in the context, the default would go untested.
  ASSERT_FALSE(ctx->deadline());
  auto r = dial("db1", ctx);
  ASSERT_FALSE(r);
  // The default limit reports the same text as a caller's own deadline.
  EXPECT_EQ(r.error().text(), "relay: context deadline exceeded");
}

TEST_F(Relay, JoinedStreamHasNoDeadline) {
  relay.script([](Stream s, std::string) -> Task<void> {
    co_await testing::writeStr(s, "HTTP/1.1 101 Switching Protocols\r\n\r\n");
    std::string ping = co_await testing::readN(s, 4);
    co_await testing::writeStr(s, ping);
    s.close();
  });
  auto settings = pki.clientTLS("relay");
  auto run = [&]() -> Task<Result<std::string>> {
    // The deadline leaves the handshake time even on a loaded machine; the
    // stream then idles until it has passed.
    auto ctx = Context::withTimeout(Context::background(), 2s, co_await asio::this_coro::executor);
    auto s = co_await tcpTo(relay);
    if (!s) co_return fail(s.error());
    auto r = co_await DialRelay(ctx, *s, settings, "db1");
    if (!r) co_return fail(r.error());
    // Waits until 300 ms past the handshake's deadline, about 2.3 s in all. A time limit left on
    // the stream would have ended it by then, and the echo would fail.
    asio::steady_timer t(co_await asio::this_coro::executor, *ctx->deadline() + 300ms);
    co_await t.async_wait(useTuple);  // idle past the handshake's deadline
    co_await testing::writeStr(*r, "ping");
    std::string echo = co_await testing::readN(*r, 4);
    r->close();
    co_return echo;
  };
  auto r = testing::runTask(io, run());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, "ping");
}

TEST_F(Relay, ChainOfTwoRelays) {
  // Answers in upper case, so the final text proves that the bytes reached the target instead of
  // being sent back by a relay.
  testing::UpperEcho echo(io);
  TestAgent second(io, pki.agent("second").serverTls, "127.0.0.2");
  relay.route("second", second.addr());
  second.route("db 5", echo.addr());
  auto first = pki.clientTLS("relay");
  auto next = pki.clientTLS("second");
  auto run = [&]() -> Task<Result<std::string>> {
    auto s = co_await tcpTo(relay);
    if (!s) co_return fail(s.error());
    auto hop1 = co_await DialRelay(Context::background(), *s, first, "second");
    if (!hop1) co_return fail(hop1.error());
    // The second dial runs over the first one's joined stream, so its TLS session is nested in the
    // first. Each hop needs the settings of the relay it talks to; another agent's settings fail
    // the handshake, as the wrong-authority case above shows.
    auto hop2 = co_await DialRelay(Context::background(), *hop1, next, "db 5");
    if (!hop2) co_return fail(hop2.error());
    co_await testing::writeStr(*hop2, "through two relays");
    std::string out = co_await testing::readN(*hop2, 18);
    hop2->close();
    co_return out;
  };
  auto r = testing::runTask(io, run());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, "THROUGH TWO RELAYS");
  // The second relay sees the decoded name with its space, and the first relay's target does not
  // appear.
  EXPECT_EQ(second.state().targets, std::vector<std::string>{"db 5"});
}

TEST_F(Relay, RelayRefusingInsideAChain) {
  TestAgent second(io, pki.agent("second").serverTls, "127.0.0.2");
  relay.route("second", second.addr());
  auto first = pki.clientTLS("relay");
  auto next = pki.clientTLS("second");
  auto run = [&]() -> Task<Result<Stream>> {
    auto s = co_await tcpTo(relay);
    if (!s) co_return s;
    auto hop1 = co_await DialRelay(Context::background(), *s, first, "second");
    if (!hop1) co_return hop1;
    // No route was given for this name, so the second relay answers 404 through the first relay's
    // tunnel.
    co_return co_await DialRelay(Context::background(), *hop1, next, "nowhere");
  };
  auto r = testing::runTask(io, run());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "relay refused (HTTP 404): unknown target nowhere");
  // Closing passes from the refused stream through hop1 down to the TCP stream that is counted.
  EXPECT_EQ(*closes, 1) << "the refusal at the second relay closes the whole chain";
}

}  // namespace
}  // namespace qv::control
