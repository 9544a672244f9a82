/*
 * Runs one copy loop per direction as detached coroutines, each ending by closing both streams,
 * which also ends the other loop's pending read.
 */
#include "protocol/splice.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/write.hpp>
#include <vector>

#include "net/await.h"

namespace qv::sim {

namespace {

Task<void> pump(Stream from, Stream to) {
  std::vector<char> buf(16384);
  for (;;) {
    auto [rec, n] = co_await from.async_read_some(asio::buffer(buf), useTuple);
    // Bytes can arrive together with an error, so they are written before rec is looked at.
    if (n > 0) {
      auto [wec, wn] = co_await asio::async_write(to, asio::buffer(buf.data(), n), useTuple);
      if (wec) break;
    }
    if (rec) break;
  }
  // One side is gone: the other direction has nothing left to join.
  from.close();
  to.close();
}

}  // namespace

void splice(asio::any_io_executor ex, Stream a, Stream b) {
  // The first loop gets copies because the second takes the originals.
  asio::co_spawn(ex, pump(a, b), asio::detached);
  asio::co_spawn(ex, pump(std::move(b), std::move(a)), asio::detached);
}

}  // namespace qv::sim
