// Runs handlers in-process: a fake response writer and a request builder,
// driven on a private io_context.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <string>

#include "net/http.h"

namespace qv::testing {

class RecordingWriter : public ResponseWriter {
 public:
  Task<Error> flush() override {
    flushed_ += body_;
    body_.clear();
    co_return Error();
  }
  std::string body() const { return flushed_ + body_; }
  const Headers& headers() const { return header_; }

 private:
  std::string flushed_;
};

struct Exchange {
  int status = 0;
  Headers headers;
  std::string body;
};

inline HttpRequest makeRequest(std::string method, std::string target, std::string body = {},
                               std::string remote = "127.0.0.1:40000") {
  HttpRequest r;
  r.method = std::move(method);
  r.target = target;
  auto q = target.find('?');
  r.path = target.substr(0, q);
  if (q != std::string::npos) r.rawQuery = target.substr(q + 1);
  r.remoteAddr = std::move(remote);
  r.headers.set("Host", "localhost:8480");
  r.ctx = Context::background();
  auto shared = std::make_shared<std::string>(std::move(body));
  auto pos = std::make_shared<std::size_t>(0);
  r.readBodySome = [shared, pos](char* buf, std::size_t n) -> Task<Result<std::size_t>> {
    std::size_t k = std::min(n, shared->size() - *pos);
    std::copy_n(shared->data() + *pos, k, buf);
    *pos += k;
    co_return k;
  };
  r.readBody = [shared, pos](std::size_t limit) -> Task<Result<std::string>> {
    std::size_t k = std::min(limit, shared->size() - *pos);
    std::string out = shared->substr(*pos, k);
    *pos += k;
    co_return out;
  };
  return r;
}

// Runs h on r to completion and returns what it answered.
inline Exchange run(const Handler& h, HttpRequest& r) {
  asio::io_context io;
  RecordingWriter w;
  asio::co_spawn(io, h(w, r), asio::detached);
  io.run();
  return Exchange{w.status(), w.headers(), w.body()};
}

}  // namespace qv::testing
