// The webhook against a receiver on loopback: delivery, retries after
// failures, redirects followed only on the same host, and answers that never
// carry the address's secrets.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "alerts/webhook.h"
#include "net/http_server.h"

namespace qv::alerts {
namespace {

struct Receiver {
  asio::io_context io;
  std::shared_ptr<HttpServer> server;
  std::vector<std::string> paths, bodies;
  int failFirst = 0;            // answer 503 to this many requests
  std::string redirectTo;       // answer 307 to this address on "/moved"
  std::string port;

  Receiver() {
    HttpServerOptions o;
    o.handler = [this](ResponseWriter& w, HttpRequest& r) -> Task<void> {
      paths.push_back(r.target);
      auto body = co_await r.readBody(1 << 20);
      bodies.push_back(body ? *body : "");
      if (r.path == "/moved") {
        w.header().set("Location", redirectTo);
        w.writeHeader(307);
      } else if (failFirst > 0) {
        --failFirst;
        w.writeHeader(503);
      } else {
        w.writeHeader(204);
      }
    };
    server = std::make_shared<HttpServer>(io.get_executor(), o);
    EXPECT_FALSE(server->listen("127.0.0.1:0"));
    port = std::to_string(server->localEndpoint().port());
    asio::co_spawn(io, [s = server]() -> Task<void> { co_await s->serve(); }, asio::detached);
  }

  std::string url(const std::string& path) { return "http://127.0.0.1:" + port + path; }

  WebhookResult deliver(const std::string& url, WebhookLimits lim = quick()) {
    auto sender = WebhookSender::make(io.get_executor(), Logger(), Context::background(), lim);
    std::optional<WebhookResult> got;
    asio::co_spawn(io, [&]() -> Task<void> {
      got = co_await sender->deliver(url, R"({"kind":"test"})");
      auto sctx = Context::withTimeout(Context::background(), std::chrono::seconds(2), io.get_executor());
      co_await server->shutdown(sctx);
    }, asio::detached);
    io.run();
    return got.value_or(WebhookResult{});
  }

  static WebhookLimits quick() {
    WebhookLimits l;
    l.attempt = std::chrono::milliseconds(2000);
    l.firstPause = std::chrono::milliseconds(10);
    l.giveUpAfter = std::chrono::milliseconds(500);
    return l;
  }
};

TEST(Webhook, DeliversTheEventAsJson) {
  Receiver r;
  auto got = r.deliver(r.url("/hook?token=abc"));
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.status, 204);
  EXPECT_EQ(got.attempts, 1);
  EXPECT_EQ(r.paths, std::vector<std::string>{"/hook?token=abc"});
  EXPECT_EQ(r.bodies[0], R"({"kind":"test"})");
}

TEST(Webhook, RetriesAfterServerErrors) {
  Receiver r;
  r.failFirst = 2;
  auto lim = Receiver::quick();
  lim.giveUpAfter = std::chrono::seconds(60);  // ends by the receiver, not by the clock
  auto got = r.deliver(r.url("/hook"), lim);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.attempts, 3);
}

TEST(Webhook, GivesUpAfterItsTimeAndSaysWhy) {
  Receiver r;
  r.failFirst = 1000;
  auto got = r.deliver(r.url("/hook"));
  EXPECT_FALSE(got.ok);
  EXPECT_GT(got.attempts, 1);
  EXPECT_EQ(got.status, 503);
  EXPECT_EQ(got.summary().rfind("failed after ", 0), 0u) << got.summary();
}

TEST(Webhook, RedirectsOnlyWithinTheSameHost) {
  {
    Receiver r;
    r.redirectTo = "/final";
    auto got = r.deliver(r.url("/moved"));
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(r.paths, (std::vector<std::string>{"/moved", "/final"}));
  }
  {
    Receiver r;
    r.redirectTo = "http://127.0.0.2:9/steal";
    auto got = r.deliver(r.url("/moved"));
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.attempts, 1);  // not retried
    EXPECT_EQ(got.summary(), "failed: redirect to another host not followed");
    EXPECT_EQ(r.paths, std::vector<std::string>{"/moved"});
  }
}

TEST(Webhook, FailureTextNamesNoSecret) {
  Receiver r;
  // Nothing listens on port 9: the error comes from connecting.
  auto got = r.deliver("http://user:s3cret@127.0.0.1:9/hook/s3cret?token=s3cret");
  EXPECT_FALSE(got.ok);
  EXPECT_FALSE(got.error.empty());
  EXPECT_EQ(got.summary().find("s3cret"), std::string::npos) << got.summary();
}

}  // namespace
}  // namespace qv::alerts
