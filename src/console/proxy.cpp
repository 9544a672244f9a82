// /s/{name}/api/v1/...: a dashboard's API calls forwarded to its server,
// the answer streamed back as it arrives.
#include "console/console.h"
#include "console/replies.h"

namespace qv::console {

namespace {
constexpr std::size_t kProxyBodyLimit = 1 << 20;
constexpr std::size_t kCopyChunk = 64 << 10;

// The browser's body as it arrives, ending after `left` bytes: anything
// beyond the limit is never read and never sent.
Task<Result<std::size_t>> bodyPiece(std::function<Task<Result<std::size_t>>(char*, std::size_t)> read,
                                    std::shared_ptr<std::size_t> left, char* buf, std::size_t n) {
  if (*left == 0) co_return std::size_t{0};
  auto got = co_await read(buf, std::min(n, *left));
  if (got) *left -= *got;
  co_return got;
}

bool hasBody(const HttpRequest& r) {
  if (r.headers.has("Transfer-Encoding")) return true;
  std::string len = r.headers.get("Content-Length");
  return !len.empty() && len != "0";
}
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
  if (hasBody(r)) {
    auto left = std::make_shared<std::size_t>(kProxyBodyLimit);
    auto read = r.readBodySome;
    req.bodySource = [read, left](char* buf, std::size_t n) { return bodyPiece(read, left, buf, n); };
  }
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
