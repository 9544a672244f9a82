// HTTP/1.1 server over Beast: one coroutine per connection, keep-alive,
// a read-header time limit, plain or TLS, and graceful shutdown.
#pragma once

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <list>
#include <memory>

#include "net/http.h"
#include "net/stream.h"

namespace qv {

struct HttpServerOptions {
  Handler handler;
  std::chrono::steady_clock::duration readHeaderTimeout = std::chrono::seconds(10);
  // When set, connections speak TLS with this context (the server takes a reference).
  std::shared_ptr<SSL_CTX> tls;
  std::size_t maxHeaderBytes = 1 << 20;
  // The longest a request body read or a response write may wait for the
  // client without progress before the connection is closed.
  std::chrono::steady_clock::duration ioTimeout = std::chrono::seconds(30);
  // Connections accepted at once, in all and from one address (loopback
  // clients share one address and count only in all). At a limit the
  // connection that has waited longest for its client makes room; without
  // one, the new connection is closed.
  std::size_t maxConnections = 256;
  std::size_t maxConnectionsPerAddress = 32;
};

class HttpServer : public std::enable_shared_from_this<HttpServer> {
 public:
  HttpServer(asio::any_io_executor ex, HttpServerOptions opt);
  ~HttpServer();

  // Binds host:port; the actual address is available afterwards.
  Error listen(const std::string& addr);
  asio::ip::tcp::endpoint localEndpoint() const;

  // Serves until shutdown; returns the error that ended accepting (empty after shutdown).
  Task<Error> serve();

  // Serves one connection that arrived some other way (through the tunnel,
  // a relay): TLS when the server has a TLS context, then HTTP.
  Task<void> serveStream(Stream s);

  // Stops accepting, closes idle connections and waits for requests in
  // progress, until ctx ends (then its error, and the rest are closed hard).
  Task<Error> shutdown(Ctx ctx);

  struct Conn;

 private:
  template <class S>
  Task<bool> runConn(std::shared_ptr<Conn> c, S& stream, std::string remote);
  std::shared_ptr<Conn> track(const std::string& host);
  // Makes room for one more connection from host; false when none can be made.
  bool admit(const std::string& host);
  Task<void> startConn(asio::ip::tcp::socket sock);

  asio::any_io_executor ex_;
  HttpServerOptions opt_;
  std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
  std::list<std::weak_ptr<Conn>> conns_;
  bool shuttingDown_ = false;
  Ctx baseCtx_;
};

}  // namespace qv
