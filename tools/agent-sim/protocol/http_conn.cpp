/*
 * Carries out HTTP/1.1 exchanges over a Stream with Beast. A request goes through runCtx into
 * roundTrip, which writes it and then reads the whole reply. Stream and read buffer are shared by
 * successive requests, so one must finish before the next starts. Reading an upgrade reply is
 * separate: it takes the stream over, and either hands it back for a 101 or closes it.
 */
#include "protocol/http_conn.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "net/tls_stream.h"

namespace qv::sim {

namespace beast = boost::beast;
namespace http = beast::http;

// The buffer lives as long as the connection, because a read may fetch bytes beyond the current
// reply that the next one needs. A moved-from HttpConn has no State, so its methods must not be
// called.
struct HttpConn::State {
  Stream s;
  beast::flat_buffer buf;
};

HttpConn::HttpConn(Stream s) : st_(std::make_unique<State>()) { st_->s = std::move(s); }
// Defined here, where State is complete; the unique_ptr could not delete it from the header.
HttpConn::~HttpConn() = default;
HttpConn::HttpConn(HttpConn&&) noexcept = default;
HttpConn& HttpConn::operator=(HttpConn&&) noexcept = default;

void HttpConn::close() { st_->s.close(); }
Stream& HttpConn::stream() { return st_->s; }

Task<Result<HttpReply>> HttpConn::request(Ctx ctx, std::string method, std::string target, std::string body) {
  co_return co_await runCtx<HttpReply>(ctx, roundTrip(std::move(method), std::move(target), std::move(body)));
}

Task<Result<HttpReply>> HttpConn::roundTrip(std::string method, std::string target, std::string body) {
  http::request<http::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  req.set(http::field::host, "quorvantis");
  req.set(http::field::content_type, "application/json");
  req.keep_alive(true);
  req.body() = std::move(body);
  // Sets the length header from the body, so it has to come after the body is in place.
  req.prepare_payload();
  auto [wec, wn] = co_await http::async_write(st_->s, req, useTuple);
  if (wec) co_return fail(Error::fromCode(wec, "write request"));

  http::response_parser<http::string_body> parser;
  parser.body_limit(4 << 20);
  // A reply to HEAD may announce a length yet carries no body; without this the read would wait
  // for one.
  if (method == "HEAD") parser.skip(true);
  auto [rec, rn] = co_await http::async_read(st_->s, st_->buf, parser, useTuple);
  if (rec) co_return fail(Error::fromCode(rec, "read response"));
  auto& res = parser.get();
  HttpReply out;
  out.status = static_cast<int>(res.result_int());
  out.contentType = std::string(res[http::field::content_type]);
  out.keepAlive = res.keep_alive();
  out.body = std::move(res.body());
  co_return out;
}

namespace {

Task<Result<UpgradeReply>> readUpgrade(Stream s) {
  beast::flat_buffer buf;
  http::response_parser<http::empty_body> parser;
  parser.header_limit(16 << 10);
  // A 101 answer has no body: read only the head.
  auto [ec, n] = co_await http::async_read_header(s, buf, parser, useTuple);
  if (ec) {
    s.close();
    co_return fail(Error::fromCode(ec, "read response head"));
  }
  UpgradeReply out;
  out.status = static_cast<int>(parser.get().result_int());
  // The header read may have fetched more than the head. These bytes open either the joined
  // protocol or the refusal's body, and would be lost if left in buf.
  auto ahead = buf.data();
  std::string rest(static_cast<const char*>(ahead.data()), ahead.size());
  if (out.status == 101) {
    out.stream = withPrefix(std::move(s), std::move(rest));
    co_return out;
  }
  // A refusal: whatever body follows, up to 2048 bytes.
  std::size_t want = 2048;
  // A shorter announced length lowers the limit: with 300, the loop stops at 300 bytes and does
  // not wait on a connection the peer keeps open.
  if (auto len = parser.content_length(); len && *len < want) want = static_cast<std::size_t>(*len);
  out.body = std::move(rest);
  char tmp[2048];
  while (out.body.size() < want) {
    auto [rec, rn] = co_await s.async_read_some(asio::buffer(tmp, want - out.body.size()), useTuple);
    // Appended before the error is looked at, so bytes that arrive along with it are kept. An
    // error just ends the body; the refusal is still returned with its status.
    out.body.append(tmp, rn);
    if (rec) break;
  }
  if (out.body.size() > want) out.body.resize(want);
  s.close();
  co_return out;
}

}  // namespace

Task<Result<UpgradeReply>> readUpgradeReply(Ctx ctx, Stream s) {
  co_return co_await runCtx<UpgradeReply>(ctx, readUpgrade(std::move(s)));
}

}  // namespace qv::sim
