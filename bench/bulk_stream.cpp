/*
 * Runs the bulk protocol as coroutines over a Stream, with dialTransfer() as the timed client and
 * serveBulk() as its peer. Both sides pass the greeting, then the request, then the counted bytes
 * through pour() or drain(), which report a broken stream as false. The two ends must agree on the
 * count, because nothing else marks the end of the data.
 */
#include "bulk_stream.h"

#include <algorithm>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <vector>

namespace qvbench {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

qv::Task<bool> pour(qv::Stream& s, std::uint64_t count) {
  std::vector<std::uint8_t> buf(kChunk, 0x5A);
  while (count > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buf.size()));
    // async_write completes with all n bytes or with an error, so n can be subtracted without
    // looking at w.
    auto [ec, w] = co_await asio::async_write(s, asio::buffer(buf.data(), n), qv::useTuple);
    if (ec) co_return false;
    count -= n;
  }
  co_return true;
}

qv::Task<bool> drain(qv::Stream& s, std::uint64_t count) {
  std::vector<std::uint8_t> buf(kChunk);
  while (count > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, buf.size()));
    // A read may return less than asked, so the count drops by what came; 300000 bytes take at
    // least two reads, the first of at most 262144.
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buf.data(), want), qv::useTuple);
    if (ec) co_return false;
    count -= n;
  }
  co_return true;
}

}  // namespace

qv::Task<qv::Result<double>> dialTransfer(qv::tunnel::WireGuardTransport* t, std::string address, BulkOp op,
                                          std::uint64_t bytes) {
  auto ex = co_await asio::this_coro::executor;
  auto s = co_await t->DialContext(qv::Context::withTimeout(qv::Context::background(), 60s, ex), "tcp", address);
  if (!s) co_return qv::fail(s.error());
  char greeting = 0, done = 0;
  auto [gec, gn] = co_await asio::async_read(*s, asio::buffer(&greeting, 1), qv::useTuple);
  if (gec) co_return qv::fail("greeting: " + gec.message());
  std::uint8_t req[kRequestSize];
  encodeRequest(op, bytes, req);
  // The clock starts after dialing and the greeting, which keeps connection setup out of the
  // figure.
  auto start = std::chrono::steady_clock::now();
  auto [rec, rn] = co_await asio::async_write(*s, asio::buffer(req, sizeof req), qv::useTuple);
  if (rec) co_return qv::fail("request: " + rec.message());
  bool ok = false;
  if (op == BulkOp::Upload) {
    ok = co_await pour(*s, bytes);
    if (ok) {
      auto [dec, dn] = co_await asio::async_read(*s, asio::buffer(&done, 1), qv::useTuple);
      ok = !dec;
    }
  } else {
    ok = co_await drain(*s, bytes);
  }
  // Taken before close(), so that closing the stream is not timed.
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s->close();
  if (!ok) co_return qv::fail(std::string(op == BulkOp::Upload ? "upload" : "download") + " broke off");
  co_return secs;
}

// The stream is taken by value, so the coroutine frame owns it for as long as the transfer is
// suspended.
qv::Task<void> serveBulk(qv::Stream s) {
  std::uint8_t req[kRequestSize];
  BulkOp op{};
  std::uint64_t count = 0;
  auto [gec, gn] = co_await asio::async_write(s, asio::buffer(&kGreeting, 1), qv::useTuple);
  if (!gec) {
    auto [rec, rn] = co_await asio::async_read(s, asio::buffer(req, sizeof req), qv::useTuple);
    if (!rec && decodeRequest(req, op, count)) {
      if (op == BulkOp::Download) {
        co_await pour(s, count);
      } else if (co_await drain(s, count)) {
        co_await asio::async_write(s, asio::buffer(&kUploadDone, 1), qv::useTuple);
      }
    }
  }
  s.close();
}

}  // namespace qvbench
