#include "net/http_client.h"

#include <cstdio>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

namespace qv {

namespace beast = boost::beast;
namespace http = beast::http;

// Beast reads at most the buffer's free room (but 512 bytes at least); a
// buffer left at its first small size makes every body read one tiny
// read of the stream.
constexpr std::size_t kConnReadBuffer = 64 << 10;
// The largest response head; a server's chunk lines and trailers must fit in
// the read buffer, so a lying server cannot make it grow without end.
constexpr std::size_t kMaxResponseHead = 1 << 20;
// Interim (1xx) heads skipped before the answer; more is a broken server.
constexpr int kMaxInterimHeads = 8;

// The read that a connection keeps outstanding while it sits in the pool:
// its end while idle means the other side closed the connection (or sent
// what nobody asked for), so the connection leaves the pool at once. A
// request that takes the connection waits for this read instead of starting
// its own, so the first bytes of the answer are never lost.
struct HttpClient::IdleWatch {
  explicit IdleWatch(asio::any_io_executor ex) : signal(ex, asio::steady_timer::time_point::max()) {}
  asio::steady_timer signal;
  std::string bytes = std::string(4096, '\0');
  error_code ec;
  bool done = false;
  bool taken = false;
};
using IdleWatch = HttpClient::IdleWatch;

struct HttpClient::Conn {
  explicit Conn(Stream st) : s(std::move(st)) { buf.reserve(kConnReadBuffer); }
  ~Conn() { s.close(); }
  Stream s;
  beast::flat_buffer buf;
  Clock::time_point idleSince{};
  std::shared_ptr<IdleWatch> watch;  // set while idle and until its taker has its result
};

struct ClientResponse::Impl {
  std::weak_ptr<HttpClient> client;
  std::shared_ptr<HttpClient::Conn> conn;
  std::unique_ptr<http::response_parser<http::buffer_body>> parser;
  Ctx ctx;
  bool keepAlive = false;
  bool done = false;

  // Gives the connection back when the body has been read whole. Bytes
  // already read past the answer's end were never asked for: such a
  // connection is dropped, or they would become the next request's answer.
  void finish() {
    if (done) return;
    done = true;
    auto c = client.lock();
    if (c && conn && keepAlive && !ctx->done() && conn->buf.size() == 0) c->putIdleConn(std::move(conn));
    conn.reset();
  }
};

namespace {

struct ParsedUrl {
  std::string host;    // host[:port] as written
  std::string target;  // path and query
};

bool parseUrl(std::string_view url, ParsedUrl& out) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return false;
  std::string_view rest = url.substr(scheme + 3);
  auto slash = rest.find_first_of("/?#");
  out.host = std::string(rest.substr(0, slash));
  if (out.host.empty()) return false;
  std::string_view target = slash == std::string_view::npos ? "/" : rest.substr(slash);
  auto hash = target.find('#');
  target = target.substr(0, hash);
  out.target = target.empty() || target[0] != '/' ? "/" + std::string(target) : std::string(target);
  for (char c : out.host + out.target)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  return true;
}

struct DialWait : HttpClient::DialWaitBase {
  explicit DialWait(asio::any_io_executor ex) : signal(ex, asio::steady_timer::time_point::max()) {}
  std::optional<Result<std::shared_ptr<HttpClient::Conn>>> result;
  asio::steady_timer signal;
  bool abandoned = false;
};

Task<Result<bool>> waitSignal(std::shared_ptr<DialWait> w) {
  while (!w->result) co_await w->signal.async_wait(useTuple);
  co_return true;
}

Task<Result<bool>> writeAll(Stream s, std::string data) {
  auto [ec, n] = co_await asio::async_write(s, asio::buffer(data), useTuple);
  if (ec) co_return fail(Error::fromCode(ec));
  co_return true;
}

// Sends the source's pieces as chunks, then the last chunk.
Task<Result<bool>> writeChunked(Stream s, BodySource src) {
  std::string buf(64 << 10, '\0');
  for (;;) {
    auto n = co_await src(buf.data(), buf.size());
    if (!n) co_return fail(Error::wrap("read request body", n.error()));
    if (*n == 0) co_return co_await writeAll(s, "0\r\n\r\n");
    char size[24];
    int k = std::snprintf(size, sizeof size, "%zx\r\n", *n);
    std::string chunk;
    chunk.reserve(static_cast<std::size_t>(k) + *n + 2);
    chunk.append(size, static_cast<std::size_t>(k)).append(buf.data(), *n).append("\r\n");
    auto w = co_await writeAll(s, std::move(chunk));
    if (!w) co_return w;
  }
}

Task<Result<bool>> waitWatch(std::shared_ptr<IdleWatch> w) {
  while (!w->done) co_await w->signal.async_wait(useTuple);
  co_return true;
}

// Hands what the idle read got to the response parser: its bytes go to the
// front of the connection's buffer; its error is the read's error.
Task<Result<bool>> takeOverWatch(std::shared_ptr<HttpClient::Conn> c) {
  auto w = std::move(c->watch);
  if (!w) co_return true;
  co_await waitWatch(w);
  if (w->ec == asio::error::eof) co_return fail("EOF");
  if (w->ec) co_return fail(Error::fromCode(w->ec));
  auto room = c->buf.prepare(w->bytes.size());
  asio::buffer_copy(room, asio::buffer(w->bytes));
  c->buf.commit(w->bytes.size());
  co_return true;
}

Task<Result<bool>> readHead(std::shared_ptr<HttpClient::Conn> c, http::response_parser<http::buffer_body>* p) {
  c->buf.max_size(std::max(c->buf.size(), kMaxResponseHead + kConnReadBuffer));
  auto [ec, n] = co_await http::async_read_header(c->s, c->buf, *p, useTuple);
  if (ec == http::error::end_of_stream || ec == asio::error::eof) co_return fail("EOF");
  if (ec) co_return fail(Error::fromCode(ec));
  c->buf.max_size(std::max(c->buf.size(), kConnReadBuffer));
  co_return true;
}

bool isInterim(const http::response_parser<http::buffer_body>& p) {
  int status = static_cast<int>(p.get().result_int());
  return status >= 100 && status < 200 && status != 101;
}

Task<Result<std::size_t>> readBodyPiece(std::shared_ptr<HttpClient::Conn> c,
                                        http::response_parser<http::buffer_body>* p, char* out, std::size_t cap) {
  for (;;) {
    p->get().body().data = out;
    p->get().body().size = cap;
    auto [ec, n] = co_await http::async_read_some(c->s, c->buf, *p, useTuple);
    std::size_t got = cap - p->get().body().size;
    if (ec == http::error::need_buffer) ec = {};
    if (ec == http::error::partial_message || ec == asio::error::eof) co_return fail("unexpected EOF");
    if (ec) co_return fail(Error::fromCode(ec));
    if (got > 0 || p->is_done()) co_return got;
  }
}

}  // namespace

std::string methodTitle(std::string_view method) {
  std::string out(method);
  for (size_t i = 1; i < out.size(); ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
  return out;
}

Error requestError(std::string_view method, std::string_view url, const Error& err) {
  std::string text = methodTitle(method) + " \"" + std::string(url) + "\": " + err.text();
  return Error::withCause(std::move(text), err, ErrKind::Request);
}

ClientResponse::~ClientResponse() { close(); }

void ClientResponse::close() {
  if (!impl_) return;
  if (!impl_->done) {
    // Closed before its end: the rest of the body is not read, so the
    // connection cannot carry another request.
    impl_->done = true;
    impl_->conn.reset();
  }
}

Task<Result<std::size_t>> ClientResponse::readSome(char* buf, std::size_t n) {
  if (!impl_ || impl_->done || !impl_->conn) co_return std::size_t{0};
  if (impl_->parser->is_done()) {
    impl_->finish();
    co_return std::size_t{0};
  }
  auto r = co_await runCtx<std::size_t>(impl_->ctx, readBodyPiece(impl_->conn, impl_->parser.get(), buf, n));
  if (!r) {
    impl_->done = true;
    impl_->conn.reset();
    co_return fail(r.error());
  }
  if (impl_->parser->is_done()) impl_->finish();
  co_return *r;
}

Task<Result<std::string>> ClientResponse::readAll(std::size_t limit) {
  std::string out;
  char tmp[16384];
  while (out.size() < limit) {
    auto r = co_await readSome(tmp, std::min(sizeof tmp, limit - out.size()));
    if (!r) co_return fail(r.error());
    if (*r == 0) break;
    out.append(tmp, *r);
  }
  co_return out;
}

std::shared_ptr<HttpClient> HttpClient::make(HttpClientOptions opt) {
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(opt)));
}

HttpClient::~HttpClient() = default;

void HttpClient::putIdleConn(std::shared_ptr<Conn> c) {
  if (opt_.maxIdle == 0) return;
  auto w = std::make_shared<IdleWatch>(c->s.get_executor());
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
    c->idleSince = Clock::now();
    c->watch = w;
    idle_.push_back(c);
    while (idle_.size() > opt_.maxIdle) idle_.pop_front();
  }
  asio::co_spawn(c->s.get_executor(), watchIdle(weak_from_this(), c, w), asio::detached);
}

Task<void> HttpClient::watchIdle(std::weak_ptr<HttpClient> client, std::weak_ptr<Conn> conn,
                                 std::shared_ptr<IdleWatch> w) {
  Stream s;
  if (auto c = conn.lock()) s = c->s;
  if (!s) co_return;
  // A dropped connection closes its stream, which ends this read.
  auto [ec, n] = co_await s.async_read_some(asio::buffer(w->bytes), useTuple);
  std::shared_ptr<Conn> gone;  // released after the lock
  auto self = client.lock();
  std::unique_lock<std::mutex> lk;
  if (self) lk = std::unique_lock(self->mu_);
  w->ec = ec;
  w->bytes.resize(n);
  w->done = true;
  w->signal.cancel();
  if (w->taken || !self) co_return;  // a taken connection's request reads the result
  if (auto c = conn.lock()) {
    auto it = std::find(self->idle_.begin(), self->idle_.end(), c);
    if (it != self->idle_.end()) {
      gone = std::move(*it);
      self->idle_.erase(it);
    }
  }
  lk.unlock();
}

std::shared_ptr<HttpClient::Conn> HttpClient::takeIdle() {
  std::lock_guard lk(mu_);
  auto now = Clock::now();
  while (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    bool closedByPeer = c->watch && c->watch->done;
    if (!closedByPeer && now - c->idleSince < opt_.idleTimeout) {
      if (c->watch) c->watch->taken = true;
      return c;
    }
  }
  return nullptr;
}

void HttpClient::closeIdle() {
  std::deque<std::shared_ptr<Conn>> old;
  std::lock_guard lk(mu_);
  old.swap(idle_);
}

std::size_t HttpClient::idleCount() const {
  std::lock_guard lk(mu_);
  return idle_.size();
}

Task<void> HttpClient::dialTask(std::shared_ptr<HttpClient> self, std::shared_ptr<DialWaitBase> base) {
  auto w = std::static_pointer_cast<DialWait>(base);
  auto s = co_await self->opt_.dial(Context::background());
  Result<std::shared_ptr<Conn>> r = s ? Result<std::shared_ptr<Conn>>(std::make_shared<Conn>(std::move(*s)))
                                      : Result<std::shared_ptr<Conn>>(fail(s.error()));
  if (w->abandoned) {
    // Its request gave up; the connection serves a later one.
    if (r) self->putIdleConn(std::move(*r));
    co_return;
  }
  w->result = std::move(r);
  w->signal.cancel();
}

Task<Result<std::shared_ptr<HttpClient::Conn>>> HttpClient::connect(Ctx ctx) {
  auto ex = co_await asio::this_coro::executor;
  auto w = std::make_shared<DialWait>(ex);
  asio::co_spawn(ex, dialTask(shared_from_this(), w), asio::detached);
  auto waited = co_await runCtx<bool>(ctx, waitSignal(w));
  if (!waited) {
    w->abandoned = true;
    co_return fail(waited.error());
  }
  co_return std::move(*w->result);
}

Task<Result<std::shared_ptr<ClientResponse>>> HttpClient::roundTrip(ClientRequest& req) {
  ParsedUrl u;
  if (!parseUrl(req.url, u)) co_return fail("invalid URL");
  Ctx ctx = req.ctx ? req.ctx : Context::background();
  auto ex = co_await asio::this_coro::executor;

  std::shared_ptr<Conn> conn = takeIdle();
  if (!conn) {
    auto c = co_await connect(ctx);
    if (!c) co_return fail(c.error());
    conn = std::move(*c);
  }

  const bool streamed = static_cast<bool>(req.bodySource);
  std::string head = req.method + " " + u.target + " HTTP/1.1\r\nHost: " + u.host + "\r\n";
  bool hasLength = false;
  for (const auto& [k, v] : req.headers.all()) {
    if (equalFold(k, "Host") || equalFold(k, "Connection") || equalFold(k, "Transfer-Encoding")) continue;
    if (k.find_first_of("\r\n:") != std::string::npos || v.find_first_of("\r\n") != std::string::npos) continue;
    if (equalFold(k, "Content-Length")) {
      if (streamed) continue;
      hasLength = true;
    }
    head += k + ": " + v + "\r\n";
  }
  if (streamed)
    head += "Transfer-Encoding: chunked\r\n";
  else if (!hasLength && (!req.body.empty() || (req.method != "GET" && req.method != "HEAD")))
    head += "Content-Length: " + std::to_string(req.body.size()) + "\r\n";
  if (!req.headers.has("User-Agent")) head += "User-Agent: quorvantis-console\r\n";
  head += "\r\n";
  if (!streamed) head += req.body;

  auto wrote = co_await runCtx<bool>(ctx, writeAll(conn->s, std::move(head)));
  if (!wrote) co_return fail(wrote.error());
  if (streamed) {
    auto sent = co_await runCtx<bool>(ctx, writeChunked(conn->s, req.bodySource));
    if (!sent) co_return fail(sent.error());
  }

  auto headCtx = opt_.responseHeaderTimeout > Clock::duration::zero()
                     ? Context::withTimeout(ctx, opt_.responseHeaderTimeout, ex)
                     : ctx;
  auto got = co_await runCtx<bool>(headCtx, takeOverWatch(conn));
  std::unique_ptr<http::response_parser<http::buffer_body>> parser;
  // Interim heads ("100 Continue", "103 Early Hints") come before the answer.
  for (int heads = 0; got; ++heads) {
    if (heads > kMaxInterimHeads) {
      got = fail("too many interim responses");
      break;
    }
    parser = std::make_unique<http::response_parser<http::buffer_body>>();
    parser->header_limit(static_cast<std::uint32_t>(kMaxResponseHead));
    parser->body_limit(boost::none);
    if (req.method == "HEAD") parser->skip(true);
    got = co_await runCtx<bool>(headCtx, readHead(conn, parser.get()));
    if (got && !isInterim(*parser)) break;
  }
  if (!got) {
    if (!ctx->done() && headCtx->done()) co_return fail(Error::timeout("net/http: timeout awaiting response headers"));
    co_return fail(got.error());
  }

  auto resp = std::make_shared<ClientResponse>();
  auto& h = parser->get();
  resp->status = static_cast<int>(h.result_int());
  resp->reason = std::string(h.reason());
  if (resp->reason.empty()) resp->reason = statusText(resp->status);
  for (const auto& f : h) resp->headers.add(f.name_string(), f.value());
  resp->impl_ = std::make_unique<ClientResponse::Impl>();
  auto& im = *resp->impl_;
  im.client = weak_from_this();
  im.keepAlive = parser->keep_alive();
  im.ctx = ctx;
  im.conn = std::move(conn);
  im.parser = std::move(parser);
  if (im.parser->is_done()) im.finish();
  co_return resp;
}

Task<Result<std::shared_ptr<ClientResponse>>> HttpClient::send(ClientRequest req) {
  auto self = shared_from_this();
  auto r = co_await roundTrip(req);
  if (!r) co_return fail(requestError(req.method, req.url, r.error()));
  co_return r;
}

}  // namespace qv
