// TLS over Streams, serving connections that arrive as Streams, and taking
// a connection over after an upgrade: the pieces relays are made of.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>

#include "net/http_server.h"
#include "net/tcp_stream.h"
#include "net/tls_stream.h"
#include "tlsutil/ca.h"
#include "tlsutil/keypair.h"
#include "tlsutil/tls_config.h"

namespace qv {

namespace {

// Returns fewer than n bytes if the stream ends or fails first. The error itself is dropped, so
// callers notice a failure only through the shorter string.
Task<std::string> readAll(Stream s, std::size_t n) {
  std::string out(n, '\0');
  auto [ec, got] = co_await asio::async_read(s, asio::buffer(out), useTuple);
  out.resize(got);
  co_return out;
}

// An upgrade handler: answers 101 itself, then echoes in upper case until EOF.
Handler upgradeEcho() {
  return [](ResponseWriter&, HttpRequest& r) -> Task<void> {
    // From here on the handler owns the exchange: it leaves the ResponseWriter alone and writes
    // the status line itself.
    Stream s = r.hijack();
    std::string head = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: echo\r\nConnection: Upgrade\r\n\r\n";
    co_await asio::async_write(s, asio::buffer(head), useTuple);
    char buf[256];
    for (;;) {
      // Any read error ends the loop, not only end of stream.
      auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), useTuple);
      if (ec) break;
      // toupper is undefined for negative values other than EOF, so a possibly signed char goes
      // through unsigned char first.
      for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[i])));
      co_await asio::async_write(s, asio::buffer(buf, n), useTuple);
    }
    s.close();
  };
}

}  // namespace

// Client and server run as two coroutines on one io_context, talking over loopback with
// certificates from a throwaway CA. The results land in answer and err, which are checked once the
// loop has returned.
TEST(TlsStreams, UpgradedConnectionOverTlsOverAStream) {
  char tmpl[] = "/tmp/qvtlsXXXXXX";
  // mkdtemp replaces the X's in the buffer itself, so tmpl must be a writable array.
  std::string dir = mkdtemp(tmpl);
  auto ca = tlsutil::EnsureCA(dir + "/ca");
  ASSERT_TRUE(ca) << ca.error().text();
  auto leaf = ca->EnsureLeafCerts();
  ASSERT_TRUE(leaf);
  auto serverCtx = tlsutil::WebServerTLS(leaf->WebCert, leaf->WebKey);
  ASSERT_TRUE(serverCtx);
  auto pair = tlsutil::loadKeyPair(leaf->ControlCert, leaf->ControlKey);
  ASSERT_TRUE(pair);
  auto clientCtx = tlsutil::newClientContext(*pair, {ca->cert()}, "localhost");
  ASSERT_TRUE(clientCtx);

  asio::io_context io;
  HttpServerOptions so;
  so.handler = upgradeEcho();
  so.tls = *serverCtx;
  auto server = std::make_shared<HttpServer>(io.get_executor(), so);
  // Port 0 lets the system choose a free port, which is read back below for the client to dial.
  asio::ip::tcp::acceptor acc(io, {asio::ip::make_address("127.0.0.1"), 0});
  auto port = acc.local_endpoint().port();

  // The server side gets its connection as a plain Stream, as from the tunnel.
  auto serverSide = [&]() -> Task<void> {
    auto [ec, sock] = co_await acc.async_accept(useTuple);
    co_await server->serveStream(makeTcpStream(std::move(sock)));
  };
  std::string answer, alpn;
  Error err;
  // Failures are stored in err because gtest's ASSERT macros use a plain return, which a coroutine
  // does not allow. The closure is a named local since the coroutine reaches its captures through
  // it for as long as it runs.
  auto clientSide = [&]() -> Task<void> {
    auto ctx = Context::background();
    auto tcp = co_await dialTcp(ctx, "127.0.0.1", std::to_string(port));
    if (!tcp) {
      err = tcp.error();
      co_return;
    }
    TlsClientOptions opt{*clientCtx, "localhost", nullptr};
    auto tls = co_await tlsClient(ctx, *tcp, opt);
    if (!tls) {
      err = tls.error();
      co_return;
    }
    // The payload "hello" shares one write with the request head, so the server may read both
    // together. Bytes read past the blank line must then still come out of the hijacked stream.
    std::string req = "GET /up HTTP/1.1\r\nHost: localhost\r\nUpgrade: echo\r\nConnection: Upgrade\r\n\r\nhello";
    co_await asio::async_write(*tls, asio::buffer(req), useTuple);
    // Reads exactly the length of the 101 head, so that the next read starts at the first echoed
    // byte. This text must match what upgradeEcho sends, byte for byte.
    std::string head =
        co_await readAll(*tls, std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: echo\r\nConnection: Upgrade\r\n\r\n").size());
    answer = co_await readAll(*tls, 5);
    tls->close();
  };
  asio::co_spawn(io, serverSide(), asio::detached);
  asio::co_spawn(io, clientSide(), asio::detached);
  // Returns early once both coroutines are done; ten seconds is only the bound for a hang.
  io.run_for(std::chrono::seconds(10));
  EXPECT_FALSE(err) << err.text();
  EXPECT_EQ(answer, "HELLO") << "bytes sent right behind the request head reach the upgraded handler";
  std::filesystem::remove_all(dir);
}

TEST(TlsStreams, PrefixBytesComeFirst) {
  asio::io_context io;
  asio::ip::tcp::acceptor acc(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::string got;
  auto task = [&]() -> Task<void> {
    auto ctx = Context::background();
    auto c = co_await dialTcp(ctx, "127.0.0.1", std::to_string(acc.local_endpoint().port()));
    // One coroutine can dial and then accept, because the kernel completes the connection from the
    // listen backlog before accept is called.
    auto [ec, peer] = co_await acc.async_accept(useTuple);
    co_await asio::async_write(*c, asio::buffer(std::string("tail")), useTuple);
    Stream s = withPrefix(makeTcpStream(std::move(peer)), "head-");
    // Nine bytes are the five of "head-" plus the four of "tail", so the read has to cross from
    // the prefix into the socket.
    got = co_await readAll(s, 9);
  };
  asio::co_spawn(io, task(), asio::detached);
  io.run_for(std::chrono::seconds(5));
  EXPECT_EQ(got, "head-tail");
}

}  // namespace qv
