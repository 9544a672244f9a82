/*
 * Turns queued events into HTTP POSTs through three nested loops. send posts a job to the
 * executor, where a single drain coroutine takes jobs from the queue and hands each one to
 * deliver. deliver repeats attempt while the outcome looks temporary, and attempt follows
 * redirects hop by hop with a new client for each. The layers talk through WebhookResult: a status
 * of 0 means the error text, not an HTTP answer, explains the failure.
 */
#include "alerts/webhook.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <openssl/x509v3.h>

#include "alerts/settings.h"
#include "base/json.h"
#include "net/http_client.h"
#include "net/tcp_stream.h"
#include "net/tls_stream.h"

namespace qv::alerts {

namespace {

// Peer verification is switched on explicitly because an OpenSSL client context otherwise
// completes the handshake with a certificate it cannot verify. The host flag refuses wildcards
// that cover only part of a label, such as "f*.example.com". Answers null when the context cannot
// be created.
std::shared_ptr<SSL_CTX> systemTrustContext() {
  SSL_CTX* c = SSL_CTX_new(TLS_client_method());
  if (!c) return nullptr;
  SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(c);
  SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
  X509_VERIFY_PARAM_set_hostflags(SSL_CTX_get0_param(c), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return std::shared_ptr<SSL_CTX>(c, SSL_CTX_free);
}

struct Target {
  std::string scheme, host, port;
};

// Splits a URL into the parts that are dialled and compared between redirects; nullopt when it
// does not parse as an absolute URI.
std::optional<Target> targetOf(const std::string& url) {
  auto u = boost::urls::parse_uri(url);
  if (!u) return std::nullopt;
  Target t;
  t.scheme = std::string(u->scheme());
  t.host = std::string(u->encoded_host());
  // An IPv6 literal loses its brackets, so "[::1]" becomes "::1".
  if (t.host.size() > 2 && t.host.front() == '[') t.host = t.host.substr(1, t.host.size() - 2);
  t.port = u->has_port() ? std::string(u->port()) : (t.scheme == "https" ? "443" : "80");
  return t;
}

// Statuses that may pass with time. Other 4xx answers and unfollowed 3xx ones would likely repeat,
// so they end the delivery.
bool retryable(int status) { return status == 408 || status == 429 || status >= 500; }

}  // namespace

// A Request error's own text quotes the URL, so its cause speaks for it, or a fixed phrase when
// there is no cause.
std::string withoutAddress(const Error& e) {
  if (Error req = e.find(ErrKind::Request)) {
    if (Error inner = req.cause()) return inner.text();
    return "request failed";
  }
  return e.text();
}

// A status wins over the error text: three attempts ending in 503 give "failed after 3 attempts:
// HTTP 503".
std::string WebhookResult::summary() const {
  if (ok) return "HTTP " + std::to_string(status);
  std::string why = status ? "HTTP " + std::to_string(status) : error;
  if (attempts > 1) return "failed after " + std::to_string(attempts) + " attempts: " + why;
  return "failed: " + why;
}

WebhookSender::WebhookSender(asio::any_io_executor ex, Logger log, Ctx ctx, WebhookLimits lim)
    : ex_(std::move(ex)), log_(std::move(log)), ctx_(std::move(ctx)), lim_(lim), tls_(systemTrustContext()) {}

std::shared_ptr<WebhookSender> WebhookSender::make(asio::any_io_executor ex, Logger log, Ctx ctx, WebhookLimits lim) {
  return std::shared_ptr<WebhookSender>(new WebhookSender(std::move(ex), std::move(log), std::move(ctx), lim));
}

void WebhookSender::send(std::string url, Event e, Done done) {
  asio::post(ex_, [self = shared_from_this(), url = std::move(url), e = std::move(e), done = std::move(done)]() mutable {
    // The limit counts waiting jobs only; the one being delivered has already left the queue.
    if (self->queue_.size() >= self->lim_.maxQueued) {
      self->log_.warn("webhook skipped: too many waiting", {{"to", redactUrl(url)}, {"kind", e.kind}});
      if (done) done(WebhookResult{false, 0, 0, "too many events waiting"});
      return;
    }
    self->queue_.push_back({std::move(url), std::move(e), std::move(done)});
    if (!self->draining_) {
      // Set before the coroutine starts, so a further send cannot start a second drain and break
      // the order.
      self->draining_ = true;
      asio::co_spawn(self->ex_, drain(self), asio::detached);
    }
  });
}

Task<void> WebhookSender::drain(std::shared_ptr<WebhookSender> self) {
  while (!self->queue_.empty() && !self->ctx_->done()) {
    Job j = std::move(self->queue_.front());
    self->queue_.pop_front();
    // The body is encoded once, so every retry carries the same bytes.
    WebhookResult r = co_await self->deliver(j.url, jsonEncode(eventToJson(j.event)));
    if (r.ok) {
      self->log_.info("webhook delivered",
                      {{"to", redactUrl(j.url)}, {"kind", j.event.kind}, {"status", r.status}, {"attempts", r.attempts}});
    } else {
      self->log_.warn("webhook failed", {{"to", redactUrl(j.url)}, {"kind", j.event.kind}, {"err", r.summary()}});
    }
    if (j.done) j.done(r);
  }
  self->draining_ = false;
}

Task<WebhookResult> WebhookSender::deliver(std::string url, std::string body) {
  WebhookResult res;
  auto start = Clock::now();
  auto pause = lim_.firstPause;
  for (;;) {
    ++res.attempts;
    int redirects = 0;
    WebhookResult one = co_await attempt(url, body, redirects);
    res.ok = one.ok;
    res.status = one.status;
    res.error = one.error;
    // With status 0 the decision rests on the word "redirect" in the error. The refusals set in
    // attempt all contain it and are final, so rewording them would make them retried.
    bool again = !one.ok && (one.status == 0 ? one.error.find("redirect") == std::string::npos : retryable(one.status));
    // The coming pause is counted in advance. With the defaults and instant failures the pauses
    // are 2, 4, 8, 16, 32 and 64 s, 126 s in all; the next, 128 s, would reach 254 s and pass the
    // 240 s limit, so the seventh attempt is the last.
    if (!again || ctx_->done() || Clock::now() + pause - start > lim_.giveUpAfter) co_return res;
    if (co_await sleepCtx(ctx_, pause)) co_return res;
    pause *= 2;
  }
}

Task<WebhookResult> WebhookSender::attempt(const std::string& firstUrl, const std::string& body, int& redirects) {
  WebhookResult r;
  std::string url = firstUrl;
  auto first = targetOf(firstUrl);
  if (!first) {
    r.error = "not a web address";
    co_return r;
  }
  for (;;) {
    auto t = targetOf(url);
    if (!t) {
      r.error = "not a web address";
      co_return r;
    }
    auto ex = co_await asio::this_coro::executor;
    auto tls = tls_;
    HttpClientOptions co;
    co.maxIdle = 0;
    // Dials the target captured for this hop. A failed connection and a plain http stream are both
    // returned as they are; only https goes on to the TLS handshake.
    co.dial = [t = *t, tls](Ctx dctx) -> Task<Result<Stream>> {
      auto s = co_await dialTcp(dctx, t.host, t.port);
      if (!s || t.scheme != "https") co_return s;
      TlsClientOptions o;
      o.ctx = tls;
      o.serverName = t.host;
      co_return co_await tlsClient(dctx, std::move(*s), o);
    };
    auto client = HttpClient::make(co);
    ClientRequest req;
    req.method = "POST";
    req.url = url;
    req.headers.set("Content-Type", "application/json");
    req.headers.set("User-Agent", "Quorvantis-Console");
    req.body = body;
    // Made inside the loop, so each redirect hop gets the full time limit anew.
    req.ctx = Context::withTimeout(ctx_, lim_.attempt, ex);
    auto resp = co_await client->send(std::move(req));
    if (!resp) {
      r.error = withoutAddress(resp.error());
      co_return r;
    }
    r.status = (*resp)->status;
    std::string location((*resp)->headers.get("Location"));
    (*resp)->close();
    client->closeIdle();
    if (r.status >= 200 && r.status < 300) {
      r.ok = true;
      co_return r;
    }
    // A 3xx without a Location has nowhere to go and counts as the final answer.
    if (r.status < 300 || r.status >= 400 || location.empty()) co_return r;
    // A redirect: only within the same scheme, host and port.
    boost::urls::url next;
    auto base = boost::urls::parse_uri(url);
    auto ref = boost::urls::parse_uri_reference(location);
    if (!base || !ref || !boost::urls::resolve(*base, *ref, next)) {
      r.status = 0;
      r.error = "redirect to an unreadable address not followed";
      co_return r;
    }
    auto nt = targetOf(std::string(next.buffer()));
    // Compared with the first address, not the previous hop, so a chain cannot drift away step by
    // step.
    if (!nt || nt->scheme != first->scheme || nt->host != first->host || nt->port != first->port) {
      // Clearing the status makes summary show the reason instead of "HTTP 302", and sends deliver
      // to its check of the error text.
      r.status = 0;
      r.error = "redirect to another host not followed";
      co_return r;
    }
    // With a limit of 3, the fourth redirect fails.
    if (++redirects > lim_.maxRedirects) {
      r.status = 0;
      r.error = "too many redirects";
      co_return r;
    }
    // The next hop is again a POST with the whole body, whichever 3xx status asked for it.
    url = std::string(next.buffer());
  }
}

}  // namespace qv::alerts
