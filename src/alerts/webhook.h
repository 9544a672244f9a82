// The webhook: each event POSTed as JSON to the administrator's address,
// one at a time and in order, each attempt under a time limit, retried with
// growing pauses for a few minutes. A redirect is followed only to the same
// scheme, host and port. The address's secrets (user, path, query) never
// reach the log or an answer: those name only scheme, host and port.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <openssl/ssl.h>

#include "alerts/event.h"
#include "base/log.h"
#include "net/await.h"

namespace qv::alerts {

struct WebhookLimits {
  std::chrono::milliseconds attempt{10'000};
  std::chrono::milliseconds firstPause{2'000};
  std::chrono::milliseconds giveUpAfter{4 * 60'000};  // no new attempt after this long
  std::size_t maxQueued = 500;
  int maxRedirects = 3;
};

struct WebhookResult {
  bool ok = false;
  int status = 0;  // the last HTTP status; 0 when none came
  int attempts = 0;
  std::string error;  // why it failed, without the address
  std::string summary() const;  // "HTTP 204", "failed after 3 attempts: ..."
};

class WebhookSender : public std::enable_shared_from_this<WebhookSender> {
 public:
  using Done = std::function<void(const WebhookResult&)>;
  static std::shared_ptr<WebhookSender> make(asio::any_io_executor ex, Logger log, Ctx ctx, WebhookLimits lim = {});

  // Queues the event for url; done (when given) runs on the executor.
  void send(std::string url, Event e, Done done = {});
  // One delivery with its retries, now (used by the queue and by tests).
  Task<WebhookResult> deliver(std::string url, std::string body);

 private:
  WebhookSender(asio::any_io_executor ex, Logger log, Ctx ctx, WebhookLimits lim);
  static Task<void> drain(std::shared_ptr<WebhookSender> self);
  Task<WebhookResult> attempt(const std::string& url, const std::string& body, int& redirects);

  struct Job {
    std::string url;
    Event event;
    Done done;
  };
  asio::any_io_executor ex_;
  Logger log_;
  Ctx ctx_;
  WebhookLimits lim_;
  std::shared_ptr<SSL_CTX> tls_;
  std::deque<Job> queue_;  // touched only on ex_
  bool draining_ = false;
};

// The text of an error from the HTTP client without its request wrapper,
// which would name the whole address.
std::string withoutAddress(const Error& e);

}  // namespace qv::alerts
