// A minimal HTTP/1.1 client over one Stream, with keep-alive: requests run
// one after the other on the same connection. Enough for the pairing
// exchange, agent-to-agent calls and tests.
#pragma once

#include <memory>
#include <string>

#include "net/await.h"
#include "net/stream.h"

namespace qv::sim {

struct HttpReply {
  int status = 0;
  std::string contentType;
  std::string body;
  bool keepAlive = true;
};

class HttpConn {
 public:
  explicit HttpConn(Stream s);
  ~HttpConn();
  HttpConn(HttpConn&&) noexcept;
  HttpConn& operator=(HttpConn&&) noexcept;

  // Sends one request ("Host: quorvantis", JSON content type when a body is
  // given) and reads the whole reply, at most 4 MiB of body, before ctx ends.
  Task<Result<HttpReply>> request(Ctx ctx, std::string method, std::string target, std::string body = {});

  void close();
  Stream& stream();

 private:
  struct State;
  Task<Result<HttpReply>> roundTrip(std::string method, std::string target, std::string body);
  std::unique_ptr<State> st_;
};

// Reads an HTTP response head from s (through a Beast parser) and returns
// its status and the stream with any bytes read beyond the head put back in
// front. Used for upgrades, where the body belongs to another protocol.
struct UpgradeReply {
  int status = 0;
  std::string body;  // for a refusal: up to 2048 bytes of the body
  Stream stream;     // for 101: the stream carrying the joined connection
};
Task<Result<UpgradeReply>> readUpgradeReply(Ctx ctx, Stream s);

}  // namespace qv::sim
