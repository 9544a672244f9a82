// Runs one coroutine to its end on a private io_context (for tests).
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "net/await.h"

namespace qvtest {

template <class T>
T runTask(boost::asio::io_context& io, qv::Task<T> task) {
  auto fut = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.restart();
  io.run();
  return fut.get();
}

}  // namespace qvtest
