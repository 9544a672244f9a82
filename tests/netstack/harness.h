// Running coroutines from a test: an io_context on a thread of its own, and
// a way to wait for a task's result with a generous upper bound.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "net/await.h"

namespace qvtest {

namespace asio = boost::asio;

class IoThread {
 public:
  IoThread() : guard_(io_.get_executor()), th_([this] { io_.run(); }) {}
  ~IoThread() {
    guard_.reset();
    io_.stop();
    th_.join();
  }
  asio::io_context& io() { return io_; }
  asio::any_io_executor ex() { return io_.get_executor(); }

  template <class T>
  std::future<T> spawn(qv::Task<T> t) {
    return asio::co_spawn(io_, std::move(t), asio::use_future);
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::thread th_;
};

// The value of f, failing the test (by exception) if it takes absurdly long:
// only a hang trips this, never a slow machine.
template <class T>
T get(std::future<T>& f, std::chrono::seconds limit = std::chrono::seconds(60)) {
  if (f.wait_for(limit) != std::future_status::ready) throw std::runtime_error("operation never completed");
  return f.get();
}

template <class T>
T get(std::future<T>&& f, std::chrono::seconds limit = std::chrono::seconds(60)) {
  return get(f, limit);
}

}  // namespace qvtest
