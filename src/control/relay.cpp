#include "control/relay.h"

#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include "control/alpn_copy.h"
#include "control/relay_answer.h"
#include "control/relay_request.h"
#include "net/tls_stream.h"

namespace qv::control {

namespace {

// What the reading side learnt; kept outside the coroutine so that a refusal
// body cut short by the deadline still counts.
struct AnswerState {
  RelayAnswer answer;
  bool headDone = false;
  std::string readAhead;  // bytes after a 101 head
};

Task<Result<std::size_t>> writeAll(Stream s, std::string data) {
  auto [ec, n] = co_await asio::async_write(s, asio::buffer(data), useTuple);
  if (ec) co_return fail(Error::fromCode(ec));
  co_return n;
}

Error readError(const error_code& ec, bool gotBytes) {
  // A relay that closes without TLS's closing message ends the stream all the same.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
    return Error::make(gotBytes ? "unexpected EOF" : "EOF");
  return Error::make(tlsErrorText(ec));
}

// Reads the head into a buffer of at most kRelayHeadLimit bytes, then for a
// refusal the start of its body. Errors only concern the head.
Task<Result<bool>> readAnswer(Stream s, std::shared_ptr<AnswerState> st) {
  std::string buf;
  buf.reserve(kRelayHeadLimit);
  char chunk[kRelayHeadLimit];
  std::size_t headLen = 0;
  while (headLen == 0) {
    std::size_t room = kRelayHeadLimit - buf.size();
    auto [ec, n] = co_await s.async_read_some(asio::buffer(chunk, room), useTuple);
    buf.append(chunk, n);
    if (n > 0) {
      auto h = st->answer.parseHead(buf);
      if (!h) co_return fail(h.error());
      headLen = *h;
    }
    if (headLen == 0 && ec) co_return fail(readError(ec, !buf.empty()));
  }
  st->headDone = true;
  std::string_view rest = std::string_view(buf).substr(headLen);
  if (st->answer.status() == 101) {
    st->readAhead = std::string(rest);
    co_return true;
  }
  st->answer.feedBody(rest);
  while (!st->answer.bodyDone()) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(chunk), useTuple);
    if (n > 0) st->answer.feedBody(std::string_view(chunk, n));
    if (ec) {
      if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) st->answer.endOfInput();
      break;  // read errors end the body; what was read is used
    }
  }
  co_return true;
}

}  // namespace

Task<Result<Stream>> DialRelay(Ctx ctx, Stream stream, tlsutil::ClientTLS settings, std::string target) {
  auto ex = co_await asio::this_coro::executor;
  auto deadline = ctx->deadline().value_or(Clock::now() + kRelayDefaultTimeout);
  Ctx dctx = Context::withDeadline(ctx, deadline, ex);

  // Streams that do not honour cancellation still end at the deadline: it
  // closes the stream beneath, as a socket deadline would.
  auto handedOver = std::make_shared<bool>(false);
  DoneGuard closeAtDeadline(dctx, [ex, stream, handedOver]() mutable {
    asio::post(ex, [stream, handedOver]() mutable {
      if (!*handedOver) stream.close();
    });
  });

  auto copy = withHttp11Alpn(settings);
  if (!copy) {
    stream.close();
    co_return fail(Error::wrap("relay tls", copy.error()));
  }
  TlsClientOptions opt;
  opt.ctx = copy->ctx;
  opt.serverName = copy->serverName;
  auto tls = co_await tlsClient(dctx, stream, opt);  // closes stream on failure
  if (!tls) co_return fail(Error::wrap("relay tls", tls.error()));
  Stream conn = *tls;

  auto wrote = co_await runCtx<std::size_t>(dctx, writeAll(conn, relayRequest(target)));
  if (!wrote) {
    conn.close();
    co_return fail(wrote.error());
  }

  auto st = std::make_shared<AnswerState>();
  auto read = co_await runCtx<bool>(dctx, readAnswer(conn, st));
  if (!st->headDone) {
    conn.close();
    co_return fail(Error::wrap("relay", read ? Error::make("no response") : read.error()));
  }
  int status = st->answer.status();
  if (status != 101) {
    conn.close();
    co_return fail("relay refused (HTTP " + std::to_string(status) + "): " + errMessage(st->answer.body()));
  }
  *handedOver = true;
  co_return withPrefix(conn, std::move(st->readAhead));
}

}  // namespace qv::control
