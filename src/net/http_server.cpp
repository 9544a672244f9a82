#include "net/http_server.h"

#include <boost/asio/detached.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <ctime>

#include "net/router.h"
#include "net/tcp_stream.h"
#include "net/tls_stream.h"

namespace qv {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct HttpServer::Conn {
  std::function<void()> closeFn;
  bool idle = true;
  std::string host;  // the client's address without its port; empty for handed-over streams
  // Whether the connection waits for its client (its next request, the
  // body, or room to write the answer), and since when.
  bool waiting = true;
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  bool evicted = false;
};

namespace {

// Room for reading ahead while a body arrives. A chunk's size line (with its
// extensions) and the trailers must fit in it, so a client cannot make the
// server buffer an endless line.
constexpr std::size_t kBodyReadRoom = 64 << 10;

// Marks a connection as waiting for its client for the life of one read or write.
class WaitingOnClient {
 public:
  explicit WaitingOnClient(HttpServer::Conn* c) : c_(c) {
    if (!c_) return;
    c_->waiting = true;
    c_->since = std::chrono::steady_clock::now();
  }
  ~WaitingOnClient() {
    if (c_) c_->waiting = false;
  }
  WaitingOnClient(const WaitingOnClient&) = delete;
  WaitingOnClient& operator=(const WaitingOnClient&) = delete;

 private:
  HttpServer::Conn* c_;
};

bool isLoopbackHost(const std::string& host) {
  error_code ec;
  auto a = asio::ip::make_address(host, ec);
  return !ec && a.is_loopback();
}

std::string httpDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

bool bodyAllowed(int status, const std::string& method) {
  if (method == "HEAD") return false;
  return !(status / 100 == 1 || status == 204 || status == 304);
}

// A Stream with a time limit on what it waits for: when the limit passes,
// the stream is closed and the waiting operation fails.
class TimedStream {
 public:
  using executor_type = asio::any_io_executor;
  using lowest_layer_type = TimedStream;
  lowest_layer_type& lowest_layer() { return *this; }
  explicit TimedStream(Stream s) : s_(std::move(s)), timer_(std::make_unique<asio::steady_timer>(s_.get_executor())) {}
  executor_type get_executor() const { return s_.get_executor(); }
  template <class B, class T>
  auto async_read_some(const B& b, T&& t) {
    return s_.async_read_some(b, std::forward<T>(t));
  }
  template <class B, class T>
  auto async_write_some(const B& b, T&& t) {
    return s_.async_write_some(b, std::forward<T>(t));
  }
  void expires_after(std::chrono::steady_clock::duration d) {
    timer_->expires_after(d);
    timer_->async_wait([s = s_](const error_code& ec) mutable {
      if (!ec) s.close();
    });
  }
  void expires_never() { timer_->cancel(); }
  Stream& stream() { return s_; }

 private:
  Stream s_;
  std::unique_ptr<asio::steady_timer> timer_;
};

beast::tcp_stream& timedLayer(beast::tcp_stream& s) { return s; }
beast::tcp_stream& timedLayer(asio::ssl::stream<beast::tcp_stream>& s) { return s.next_layer(); }
TimedStream& timedLayer(TimedStream& s) { return s; }
TimedStream& timedLayer(asio::ssl::stream<TimedStream>& s) { return s.next_layer(); }

void closeLowest(beast::tcp_stream& s) {
  error_code ec;
  s.socket().close(ec);
}
void closeLowest(asio::ssl::stream<beast::tcp_stream>& s) { closeLowest(s.next_layer()); }
void closeLowest(TimedStream& s) { s.stream().close(); }
void closeLowest(asio::ssl::stream<TimedStream>& s) { closeLowest(s.next_layer()); }

// A connection the server hands over to a handler, as a Stream.
template <class S>
class HijackedImpl : public StreamImpl {
 public:
  HijackedImpl(S&& s, std::string remote) : s_(std::move(s)), ex_(s_.get_executor()), remote_(std::move(remote)) {}
  asio::any_io_executor executor() const override { return ex_; }
  // Beast's timed stream cannot take a type-erased handler directly; a plain
  // function object passes the result on.
  void readSome(asio::mutable_buffer b, IoHandler h) override {
    s_.async_read_some(b, [h = std::move(h)](error_code ec, std::size_t n) mutable { std::move(h)(ec, n); });
  }
  void writeSome(asio::const_buffer b, IoHandler h) override {
    s_.async_write_some(b, [h = std::move(h)](error_code ec, std::size_t n) mutable { std::move(h)(ec, n); });
  }
  void close() override { closeLowest(s_); }
  std::string remoteAddress() const override { return remote_; }

 private:
  S s_;
  asio::any_io_executor ex_;
  std::string remote_;
};

template <class S>
std::vector<unsigned char> peerCertOf(S&) {
  return {};
}
template <class L>
std::vector<unsigned char> peerCertOf(asio::ssl::stream<L>& s) {
  return certificateDER(SSL_get0_peer_certificate(s.native_handle()));
}

std::string remoteText(tcp::socket& sock) {
  error_code ec;
  auto ep = sock.remote_endpoint(ec);
  if (ec) return {};
  auto a = ep.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return joinHostPort(a.to_string(), std::to_string(ep.port()));
}

// The response side of one request on one connection.
template <class S>
class ConnWriter : public ResponseWriter {
 public:
  ConnWriter(S& s, const HttpRequest& r, bool keepAlive, HttpServer::Conn* conn,
             std::chrono::steady_clock::duration ioTimeout)
      : s_(s), r_(r), keepAlive_(keepAlive), conn_(conn), ioTimeout_(ioTimeout) {}

  Task<Error> flush() override {
    if (!headSent_) {
      chunked_ = bodyAllowed(status(), r_.method);
      std::string head = headText(/*contentLength=*/-1);
      if (Error e = co_await send(head)) co_return e;
      headSent_ = true;
    }
    co_return co_await sendBodyPiece();
  }

  // Sends whatever the handler left, ending the response.
  Task<Error> finish() {
    if (!headSent_) {
      std::string out = headText(static_cast<long long>(body_.size()));
      if (bodyAllowed(status(), r_.method)) out += body_;
      body_.clear();
      headSent_ = true;
      co_return co_await send(out);
    }
    if (Error e = co_await sendBodyPiece()) co_return e;
    if (chunked_) co_return co_await send("0\r\n\r\n");
    co_return Error();
  }

  bool keepAlive() const { return keepAlive_; }
  void setClose() { keepAlive_ = false; }

  // Replaces an answer not yet sent with a plain 400 (the request itself
  // turned out to be malformed); the connection closes after it.
  void replaceWithBadRequest() {
    if (headSent_) return;
    status_ = 400;
    body_ = "400 Bad Request";
    header_.set("Content-Type", "text/plain; charset=utf-8");
    header_.del("Content-Length");
    keepAlive_ = false;
  }

 private:
  std::string headText(long long contentLength) {
    int st = status();
    std::string h = "HTTP/1.1 " + std::to_string(st) + " " + statusText(st) + "\r\n";
    if (!header_.has("Date")) header_.set("Date", httpDate());
    if (contentLength >= 0) {
      if (!header_.has("Content-Type") && contentLength > 0 && bodyAllowed(st, r_.method))
        header_.set("Content-Type", "text/plain; charset=utf-8");
      if (bodyAllowed(st, r_.method) || r_.method == "HEAD") {
        if (!header_.has("Content-Length") || r_.method != "HEAD")
          header_.set("Content-Length", std::to_string(contentLength));
      }
    } else if (chunked_) {
      header_.del("Content-Length");
      header_.set("Transfer-Encoding", "chunked");
    }
    if (!keepAlive_) header_.set("Connection", "close");
    for (const auto& [k, v] : header_.all()) {
      // Field values never carry line breaks into the response.
      if (k.find_first_of("\r\n:") != std::string::npos || v.find_first_of("\r\n") != std::string::npos) continue;
      h += k;
      h += ": ";
      h += v;
      h += "\r\n";
    }
    h += "\r\n";
    return h;
  }

  Task<Error> sendBodyPiece() {
    if (body_.empty() || !bodyAllowed(status(), r_.method)) {
      body_.clear();
      co_return Error();
    }
    std::string out;
    if (chunked_) {
      char sz[32];
      std::snprintf(sz, sizeof sz, "%zx\r\n", body_.size());
      out = sz;
      out += body_;
      out += "\r\n";
    } else {
      out.swap(body_);
    }
    body_.clear();
    co_return co_await send(out);
  }

  Task<Error> send(const std::string& data) {
    // A client that stops reading must not hold the connection for ever.
    WaitingOnClient waiting(conn_);
    timedLayer(s_).expires_after(ioTimeout_);
    auto [ec, n] = co_await asio::async_write(s_, asio::buffer(data), useTuple);
    timedLayer(s_).expires_never();
    if (ec) {
      keepAlive_ = false;
      co_return Error::fromCode(ec, "write response");
    }
    co_return Error();
  }

  S& s_;
  const HttpRequest& r_;
  bool keepAlive_;
  HttpServer::Conn* conn_;
  std::chrono::steady_clock::duration ioTimeout_;
  bool headSent_ = false;
  bool chunked_ = false;
};

}  // namespace

HttpServer::HttpServer(asio::any_io_executor ex, HttpServerOptions opt)
    : ex_(std::move(ex)), opt_(std::move(opt)), baseCtx_(Context::background()) {}

HttpServer::~HttpServer() { baseCtx_->cancel(); }

Error HttpServer::listen(const std::string& addr) {
  std::string host, port;
  if (!splitHostPort(addr, host, port)) return Error::make("listen tcp " + addr + ": missing port in address");
  error_code ec;
  tcp::endpoint ep;
  if (host.empty()) {
    ep = tcp::endpoint(tcp::v6(), 0);
  } else if (host == "localhost") {
    ep = tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  } else {
    auto a = asio::ip::make_address(host, ec);
    if (ec) {
      tcp::resolver res(ex_);
      auto r = res.resolve(host, port, ec);
      if (ec || r.empty()) return Error::make("listen tcp " + addr + ": lookup " + host + ": no such host");
      a = r.begin()->endpoint().address();
    }
    ep = tcp::endpoint(a, 0);
  }
  char* end = nullptr;
  long p = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || p < 0 || p > 65535) return Error::make("listen tcp " + addr + ": invalid port");
  ep.port(static_cast<unsigned short>(p));

  auto acc = std::make_unique<tcp::acceptor>(ex_);
  acc->open(ep.protocol(), ec);
  if (!ec) setCloseOnExec(acc->native_handle());
  if (!ec && ep.address().is_v6()) acc->set_option(asio::ip::v6_only(false), ec);
  if (!ec) acc->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acc->bind(ep, ec);
  if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return Error::fromCode(ec, "listen tcp " + addr);
  acceptor_ = std::move(acc);
  return Error();
}

tcp::endpoint HttpServer::localEndpoint() const {
  error_code ec;
  return acceptor_ ? acceptor_->local_endpoint(ec) : tcp::endpoint();
}

Task<Error> HttpServer::serve() {
  auto self = shared_from_this();
  while (!shuttingDown_) {
    auto [ec, sock] = co_await acceptor_->async_accept(useTuple);
    if (shuttingDown_) break;
    if (ec) {
      if (ec == asio::error::operation_aborted) break;
      // Running out of descriptors must not end the service: wait a little.
      if (ec == asio::error::no_descriptors || ec == asio::error::connection_aborted) {
        asio::steady_timer t(ex_, std::chrono::milliseconds(50));
        co_await t.async_wait(useTuple);
        continue;
      }
      co_return Error::fromCode(ec, "accept");
    }
    asio::co_spawn(ex_, startConn(std::move(sock)), asio::detached);
  }
  co_return Error();
}

std::shared_ptr<HttpServer::Conn> HttpServer::track(const std::string& host) {
  auto c = std::make_shared<Conn>();
  c->host = host;
  std::erase_if(conns_, [](const auto& w) { return w.expired(); });
  conns_.push_back(c);
  return c;
}

bool HttpServer::admit(const std::string& host) {
  std::erase_if(conns_, [](const auto& w) { return w.expired(); });
  std::size_t total = 0, same = 0;
  for (auto& w : conns_) {
    auto c = w.lock();
    if (!c || c->evicted || c->host.empty()) continue;
    ++total;
    if (c->host == host) ++same;
  }
  // Closes the connection of host (any host when empty) that has waited
  // longest for its client; handlers at work are never cut off.
  auto evictStalest = [&](const std::string& of) {
    std::shared_ptr<Conn> victim;
    for (auto& w : conns_) {
      auto c = w.lock();
      if (!c || c->evicted || c->host.empty() || !c->waiting || !c->closeFn) continue;
      if (!of.empty() && c->host != of) continue;
      if (!victim || c->since < victim->since) victim = c;
    }
    if (!victim) return false;
    victim->evicted = true;
    victim->closeFn();
    return true;
  };
  if (!isLoopbackHost(host) && opt_.maxConnectionsPerAddress > 0 && same >= opt_.maxConnectionsPerAddress) {
    if (!evictStalest(host)) return false;
    --total;
  }
  if (opt_.maxConnections > 0 && total >= opt_.maxConnections && !evictStalest("")) return false;
  return true;
}

Task<void> HttpServer::startConn(tcp::socket sock) {
  auto self = shared_from_this();
  setCloseOnExec(sock.native_handle());
  // A response goes out in several writes (head, chunks, the last chunk);
  // with Nagle's algorithm the later ones wait for the peer's delayed ACK,
  // which adds about 40 ms to every answer on a kept-alive connection.
  error_code nodelayEc;
  sock.set_option(tcp::no_delay(true), nodelayEc);
  std::string remote = remoteText(sock);
  std::string host, port;
  if (!splitHostPort(remote, host, port)) host = remote;
  if (!admit(host)) {
    error_code ec;
    sock.close(ec);
    co_return;
  }
  auto c = track(host);
  if (!opt_.tls) {
    beast::tcp_stream s(std::move(sock));
    c->closeFn = [&s] { closeLowest(s); };
    bool hijacked = co_await runConn(c, s, remote);
    c->closeFn = nullptr;
    if (!hijacked) {
      error_code ec;
      s.socket().shutdown(tcp::socket::shutdown_both, ec);
    }
    co_return;
  }
  SSL_CTX_up_ref(opt_.tls.get());
  asio::ssl::context sslctx(opt_.tls.get());
  asio::ssl::stream<beast::tcp_stream> s(beast::tcp_stream(std::move(sock)), sslctx);
  c->closeFn = [&s] { closeLowest(s); };
  s.next_layer().expires_after(opt_.readHeaderTimeout);
  auto [hec] = co_await s.async_handshake(asio::ssl::stream_base::server, useTuple);
  if (!hec) {
    bool hijacked = co_await runConn(c, s, remote);
    if (!hijacked) {
      s.next_layer().expires_after(std::chrono::seconds(1));
      co_await s.async_shutdown(useTuple);
    }
  }
  c->closeFn = nullptr;
}

Task<void> HttpServer::serveStream(Stream in) {
  auto self = shared_from_this();
  auto c = track("");
  std::string remote = in.remoteAddress();
  if (shuttingDown_) {
    in.close();
    co_return;
  }
  if (!opt_.tls) {
    TimedStream s(in);
    c->closeFn = [&s] { closeLowest(s); };
    bool hijacked = co_await runConn(c, s, remote);
    c->closeFn = nullptr;
    if (!hijacked) in.close();
    co_return;
  }
  SSL_CTX_up_ref(opt_.tls.get());
  asio::ssl::context sslctx(opt_.tls.get());
  asio::ssl::stream<TimedStream> s(TimedStream(in), sslctx);
  c->closeFn = [&s] { closeLowest(s); };
  s.next_layer().expires_after(opt_.readHeaderTimeout);
  auto [hec] = co_await s.async_handshake(asio::ssl::stream_base::server, useTuple);
  s.next_layer().expires_never();
  bool hijacked = false;
  if (!hec) {
    hijacked = co_await runConn(c, s, remote);
    if (!hijacked) {
      s.next_layer().expires_after(std::chrono::seconds(1));
      co_await s.async_shutdown(useTuple);
    }
  }
  c->closeFn = nullptr;
  if (!hijacked) in.close();
}

template <class S>
Task<bool> HttpServer::runConn(std::shared_ptr<Conn> c, S& stream, std::string remote) {
  beast::flat_buffer buf;
  // Beast reads at most the buffer's free room: room for large reads keeps
  // request bodies from arriving 512 bytes at a time.
  buf.reserve(kBodyReadRoom);
  auto peerCert = peerCertOf(stream);
  for (;;) {
    c->idle = true;
    if (shuttingDown_) co_return false;
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(opt_.maxHeaderBytes));
    parser.body_limit(boost::none);
    // The head may fill the header limit; what follows it may not grow the
    // buffer past the read-ahead room (it never shrinks below what it holds).
    buf.max_size(std::max(buf.size(), opt_.maxHeaderBytes + kBodyReadRoom));
    timedLayer(stream).expires_after(opt_.readHeaderTimeout);
    error_code ec;
    {
      WaitingOnClient waiting(c.get());
      std::tie(ec, std::ignore) = co_await http::async_read_header(stream, buf, parser, useTuple);
    }
    timedLayer(stream).expires_never();
    if (ec) {
      if (ec != http::error::end_of_stream && ec != asio::error::eof && ec != beast::error::timeout &&
          ec != asio::error::operation_aborted && ec != asio::error::connection_reset) {
        // A malformed request gets a plain 400 and the connection closes, as browsers expect.
        std::string bad = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n400 Bad Request";
        co_await asio::async_write(stream, asio::buffer(bad), useTuple);
      }
      co_return false;
    }
    c->idle = false;
    c->waiting = false;
    buf.max_size(std::max(buf.size(), kBodyReadRoom));

    auto& head = parser.get();
    HttpRequest req;
    req.method = std::string(head.method_string());
    req.target = std::string(head.target());
    req.tls = opt_.tls != nullptr;
    req.remoteAddr = remote;
    req.peerCertDER = peerCert;
    bool hijacked = false;
    req.hijack = [&]() -> Stream {
      hijacked = true;
      auto b = buf.data();
      std::string ahead(static_cast<const char*>(b.data()), b.size());
      buf.consume(buf.size());
      auto impl = std::make_shared<HijackedImpl<S>>(std::move(stream), remote);
      return withPrefix(Stream(impl), std::move(ahead));
    };
    for (const auto& f : head) req.headers.add(f.name_string(), f.value());
    std::string_view target(req.target);
    auto q = target.find('?');
    std::string rawPath(target.substr(0, q));
    if (q != std::string_view::npos) req.rawQuery = std::string(target.substr(q + 1));
    if (!rawPath.empty() && rawPath[0] != '/') {
      // Absolute-form targets ("http://host/path") keep only their path.
      auto scheme = rawPath.find("://");
      if (scheme != std::string::npos) {
        auto slash = rawPath.find('/', scheme + 3);
        rawPath = slash == std::string::npos ? "/" : rawPath.substr(slash);
      }
    }
    bool badPath = !unescapePath(rawPath, req.path) || req.path.empty() || req.path[0] != '/' ||
                   req.path.find('\0') != std::string::npos;
    auto reqCtx = Context::withCancel(baseCtx_);
    req.ctx = reqCtx;

    bool keepAlive = parser.keep_alive() && !shuttingDown_;
    bool expectContinue = equalFold(head[http::field::expect], "100-continue");
    bool sentContinue = false;
    bool bodyFailed = false;
    const auto ioTimeout = opt_.ioTimeout;
    // Body reading for handlers, in pieces through the parser's buffer body.
    // Each wait for the client has the I/O time limit.
    req.readBodySome = [&](char* out, std::size_t cap) -> Task<Result<std::size_t>> {
      if (parser.is_done() || cap == 0) co_return std::size_t{0};
      if (bodyFailed) co_return fail("read request body: failed before");
      if (expectContinue && !sentContinue) {
        sentContinue = true;
        static const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
        WaitingOnClient waiting(c.get());
        timedLayer(stream).expires_after(ioTimeout);
        co_await asio::async_write(stream, asio::buffer(cont), useTuple);
        timedLayer(stream).expires_never();
      }
      for (;;) {
        parser.get().body().data = out;
        parser.get().body().size = cap;
        timedLayer(stream).expires_after(ioTimeout);
        error_code rec;
        {
          WaitingOnClient waiting(c.get());
          std::tie(rec, std::ignore) = co_await http::async_read_some(stream, buf, parser, useTuple);
        }
        timedLayer(stream).expires_never();
        std::size_t got = cap - parser.get().body().size;
        if (rec == http::error::need_buffer) rec = {};
        if (rec) {
          bodyFailed = true;
          co_return fail(Error::fromCode(rec, "read request body"));
        }
        if (got > 0 || parser.is_done()) co_return got;
      }
    };
    req.readBody = [&](std::size_t limit) -> Task<Result<std::string>> {
      std::string body;
      char tmp[16384];
      while (body.size() < limit) {
        auto r = co_await req.readBodySome(tmp, std::min(sizeof tmp, limit - body.size()));
        if (!r) co_return fail(r.error());
        if (*r == 0) break;
        body.append(tmp, *r);
      }
      co_return body;
    };

    ConnWriter<S> w(stream, req, keepAlive, c.get(), ioTimeout);
    if (badPath) {
      httpError(w, "400 Bad Request", 400);
      w.setClose();
    } else {
      co_await opt_.handler(w, req);
    }
    if (hijacked) {
      reqCtx->cancel();
      co_return true;
    }
    if (w.aborted()) {
      reqCtx->cancel();
      co_return false;
    }
    // Whatever body the handler left unread is drained when small, else the
    // connection cannot be reused.
    if (!parser.is_done()) {
      std::size_t drained = 0;
      char tmp[16384];
      while (!parser.is_done() && drained < (256 << 10)) {
        if (expectContinue && !sentContinue) break;  // the client has not sent it; don't ask for it
        auto r = co_await req.readBodySome(tmp, sizeof tmp);
        if (!r || *r == 0) break;
        drained += *r;
      }
      if (!parser.is_done()) w.setClose();
    }
    // A body that broke the rules (a chunk line past the read-ahead room, a
    // bad chunk) makes the request a bad one, unless the handler said so already.
    if (bodyFailed && w.status() < 400) w.replaceWithBadRequest();
    if (shuttingDown_) w.setClose();
    Error we = co_await w.finish();
    reqCtx->cancel();
    if (we || !w.keepAlive()) co_return false;
  }
}

Task<Error> HttpServer::shutdown(Ctx ctx) {
  auto self = shared_from_this();
  shuttingDown_ = true;
  if (acceptor_) {
    error_code ec;
    acceptor_->close(ec);
  }
  for (;;) {
    bool active = false;
    for (auto& w : conns_) {
      auto c = w.lock();
      if (!c || !c->closeFn) continue;
      if (c->idle) {
        c->closeFn();
      } else {
        active = true;
      }
    }
    std::erase_if(conns_, [](const auto& w) { return w.expired(); });
    if (!active) co_return Error();
    if (Error e = co_await sleepCtx(ctx, std::chrono::milliseconds(10))) {
      baseCtx_->cancel();
      for (auto& w : conns_)
        if (auto c = w.lock(); c && c->closeFn) c->closeFn();
      co_return e;
    }
  }
}

}  // namespace qv
