// /s/{name}/api/v1/...: a dashboard's API calls forwarded to its server,
// the answer streamed back as it arrives.
#include "console/console.h"
#include "console/replies.h"

namespace qv::console {

namespace {
constexpr std::size_t kProxyBodyLimit = 1 << 20;
constexpr std::size_t kCopyChunk = 64 << 10;
}  // namespace

Task<void> Console::hProxy(ResponseWriter& w, HttpRequest& r) {
  std::string name = r.pathValue("name");
  if (!servers_->get(name)) {
    writeErr(w, 404, name + " is not in this console");
    co_return;
  }
  std::string prefix = "/s/" + name + "/api/";
  std::string rest = r.path.starts_with(prefix) ? r.path.substr(prefix.size()) : std::string();
  if (!rest.starts_with("v1/")) {
    writeErr(w, 404, "not found");
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  auto ctx = Context::withTimeout(r.ctx, std::chrono::seconds(60), ex);

  ClientRequest req;
  req.method = r.method;
  req.url = "https://" + name + "/control/v1/api/" + rest;
  if (!r.rawQuery.empty()) req.url += "?" + r.rawQuery;
  req.ctx = ctx;
  auto body = co_await r.readBody(kProxyBodyLimit);
  if (!body) {
    writeErr(w, 400, body.error().text());
    co_return;
  }
  req.body = std::move(*body);
  if (std::string ct = r.headers.get("Content-Type"); !ct.empty()) req.headers.set("Content-Type", ct);

  auto resp = co_await reach_->do_(name, req);
  if (!resp) {
    writeErr(w, 502, name + " does not answer: " + shortErr(resp.error()));
    co_return;
  }
  auto& a = **resp;
  if (std::string ct = a.headers.get("Content-Type"); !ct.empty()) w.header().set("Content-Type", ct);
  w.header().set("Cache-Control", "no-store");
  w.writeHeader(a.status);
  std::string buf(kCopyChunk, '\0');
  for (;;) {
    auto n = co_await a.readSome(buf.data(), buf.size());
    if (!n || *n == 0) break;
    w.write(std::string_view(buf.data(), *n));
    if (Error e = co_await w.flush()) break;
  }
  a.close();
}

}  // namespace qv::console
