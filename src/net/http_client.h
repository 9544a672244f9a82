// HTTP/1.1 client over Streams that a function of the program opens (the
// tunnel, a relay chain, TLS): no name resolution, no proxy. Keeps idle
// connections per client for reuse, limits the wait for a response head,
// and streams response bodies.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/http.h"
#include "net/stream.h"

namespace qv {

// The next piece of a request body into buf; 0 at its end.
using BodySource = std::function<Task<Result<std::size_t>>(char* buf, std::size_t n)>;

struct ClientRequest {
  std::string method = "GET";
  std::string url;  // "https://host/path?query"; host and port only name the server
  Headers headers;
  std::string body;
  // When set, the body is read from here as it is sent (chunked) and `body`
  // is ignored. Such a request cannot be sent twice.
  BodySource bodySource;
  Ctx ctx;  // bounds the whole call (dial, send, head, body); none: no limit
};

class HttpClient;

// A response whose body is read as it arrives. Reading the body to its end
// (or close() after the end) returns the connection to its client's pool;
// closing earlier drops the connection.
class ClientResponse {
 public:
  ~ClientResponse();
  int status = 0;
  std::string reason;  // "Not Found"
  Headers headers;

  // The next piece of the body into buf; 0 at its end.
  Task<Result<std::size_t>> readSome(char* buf, std::size_t n);
  // The body, at most limit bytes (more is left unread).
  Task<Result<std::string>> readAll(std::size_t limit = 64 << 20);
  void close();

  // "404 Not Found"
  std::string statusText() const { return std::to_string(status) + " " + reason; }

 private:
  friend class HttpClient;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct HttpClientOptions {
  // Opens a connection. It runs under a context of its own (not the
  // request's), so a connection still being opened when its request gives up
  // is finished and kept for later.
  std::function<Task<Result<Stream>>(Ctx)> dial;
  std::size_t maxIdle = 4;
  std::chrono::steady_clock::duration idleTimeout = std::chrono::seconds(45);
  // Zero: no limit of its own (the request's context alone bounds the wait).
  std::chrono::steady_clock::duration responseHeaderTimeout = std::chrono::seconds(25);
};

class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  static std::shared_ptr<HttpClient> make(HttpClientOptions opt);
  ~HttpClient();

  // Sends the request. Failures carry the request error wrapper
  // ("Get \"https://db1/x\": inner", kind Request) around the cause.
  Task<Result<std::shared_ptr<ClientResponse>>> send(ClientRequest req);
  // Closes idle connections now (in-flight ones finish and are dropped).
  void closeIdle();
  std::size_t idleCount() const;

  struct Conn;
  struct IdleWatch;
  struct DialWaitBase {
    virtual ~DialWaitBase() = default;
  };
  void putIdleConn(std::shared_ptr<Conn> c);

 private:
  explicit HttpClient(HttpClientOptions opt) : opt_(std::move(opt)) {}
  std::shared_ptr<Conn> takeIdle();
  Task<Result<std::shared_ptr<Conn>>> connect(Ctx ctx);
  static Task<void> dialTask(std::shared_ptr<HttpClient> self, std::shared_ptr<DialWaitBase> w);
  // Keeps one read outstanding on an idle connection; when it ends while the
  // connection is still idle, the connection leaves the pool.
  static Task<void> watchIdle(std::weak_ptr<HttpClient> client, std::weak_ptr<Conn> conn,
                              std::shared_ptr<IdleWatch> w);
  Task<Result<std::shared_ptr<ClientResponse>>> roundTrip(ClientRequest& req);

  HttpClientOptions opt_;
  mutable std::mutex mu_;
  std::deque<std::shared_ptr<Conn>> idle_;
  bool closed_ = false;
};

// The method as the request error writes it: "Get", "Post", "Delete".
std::string methodTitle(std::string_view method);
// Wraps err as the request error of method and url.
Error requestError(std::string_view method, std::string_view url, const Error& err);

}  // namespace qv
