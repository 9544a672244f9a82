// Raw bytes on an HTTP connection, from either side: as a client's requests
// to the console's server (heads, chunked bodies, trailers, pipelining), and
// as an agent's answer to the console's client (interim heads, chunks, bytes
// past the answer). Neither side may crash, hang or grow without bound.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/http_client.h"
#include "net/http_server.h"

namespace {

// A stream that hands out the input in small pieces, swallows writes, and
// ends with end-of-file.
class BytesStream : public qv::StreamImpl {
 public:
  BytesStream(qv::asio::any_io_executor ex, std::string in) : ex_(std::move(ex)), in_(std::move(in)) {}
  qv::asio::any_io_executor executor() const override { return ex_; }
  void readSome(qv::asio::mutable_buffer b, qv::IoHandler h) override {
    std::size_t n = std::min({b.size(), in_.size() - pos_, std::size_t{97}});
    std::copy_n(in_.data() + pos_, n, static_cast<char*>(b.data()));
    pos_ += n;
    qv::error_code ec = (n == 0 && b.size() > 0) || closed_ ? qv::asio::error::eof : qv::error_code();
    qv::asio::post(ex_, [h = std::move(h), ec, n]() mutable { std::move(h)(ec, n); });
  }
  void writeSome(qv::asio::const_buffer b, qv::IoHandler h) override {
    qv::error_code ec = closed_ ? qv::asio::error::broken_pipe : qv::error_code();
    std::size_t n = closed_ ? 0 : b.size();
    qv::asio::post(ex_, [h = std::move(h), ec, n]() mutable { std::move(h)(ec, n); });
  }
  void close() override { closed_ = true; }

 private:
  qv::asio::any_io_executor ex_;
  std::string in_;
  std::size_t pos_ = 0;
  bool closed_ = false;
};

qv::Task<void> readsBody(qv::ResponseWriter& w, qv::HttpRequest& r) {
  auto body = co_await r.readBody(1 << 16);
  w.write(body ? "read " + std::to_string(body->size()) : "failed");
}

qv::Task<void> asAgentAnswer(std::shared_ptr<qv::HttpClient> client) {
  for (int i = 0; i < 2; ++i) {
    qv::ClientRequest req;
    req.url = "https://db1/x";
    auto r = co_await client->send(req);
    if (!r) co_return;
    (void)co_await (*r)->readAll(1 << 20);
  }
}

// One connection holds the whole answer; a second one finds nothing.
qv::Task<qv::Result<qv::Stream>> dialOnce(qv::asio::any_io_executor ex, std::string in, std::shared_ptr<bool> used) {
  std::string bytes = *used ? std::string() : std::move(in);
  *used = true;
  co_return qv::Stream(std::make_shared<BytesStream>(ex, std::move(bytes)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  qv::asio::io_context io;
  std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The server must outlive the run: its connection coroutine starts only
  // inside io.run() and takes its own reference there, as a listener's owner
  // keeps the server alive for as long as it serves.
  std::shared_ptr<qv::HttpServer> server;
  if (data[0] & 1) {
    qv::HttpServerOptions o;
    o.handler = readsBody;
    server = std::make_shared<qv::HttpServer>(io.get_executor(), o);
    qv::Stream s(std::make_shared<BytesStream>(io.get_executor(), in));
    qv::asio::co_spawn(io, server->serveStream(s), qv::asio::detached);
  } else {
    qv::HttpClientOptions o;
    o.responseHeaderTimeout = {};  // no timer to outlive the input
    auto used = std::make_shared<bool>(false);
    auto ex = io.get_executor();
    o.dial = [ex, in, used](qv::Ctx) { return dialOnce(ex, in, used); };
    qv::asio::co_spawn(io, asAgentAnswer(qv::HttpClient::make(o)), qv::asio::detached);
  }
  io.run();
  return 0;
}
