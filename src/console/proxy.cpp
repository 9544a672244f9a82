// /s/{name}/api/v1/...: a dashboard's API calls forwarded to its server,
// the answer streamed back as it arrives.
#include "console/agent_url.h"
#include "console/console.h"
#include "console/replies.h"
#include "net/router.h"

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

// The part of the request's path after "/s/{name}/api/" as the browser
// wrote it, still escaped, so that "a%20b" and "a%2Fb" reach the agent as
// sent; empty when the path does not have that shape.
std::string rawRest(const HttpRequest& r) {
  std::string_view path(r.target);
  path = path.substr(0, path.find('?'));
  if (!path.starts_with("/s/")) return {};
  auto slash = path.find('/', 3);
  if (slash == std::string_view::npos || path.substr(slash, 5) != "/api/") return {};
  return std::string(path.substr(slash + 5));
}

const std::string& sandboxedPolicy() {
  static const std::string policy = std::string(kSecurityPolicy) + "; sandbox";
  return policy;
}

// The methods the dashboards use; anything else (CONNECT, TRACE, …) stays here.
bool proxiedMethod(const std::string& m) {
  return m == "GET" || m == "HEAD" || m == "POST" || m == "PUT" || m == "DELETE";
}

// Whether a path has a segment that is empty, "." or "..", once decoded when
// it is raw: such a path could name something else at the agent than here.
bool hasDotOrEmptySegment(std::string_view path, bool raw) {
  std::size_t i = 0;
  for (;;) {
    auto j = path.find('/', i);
    std::string_view seg = path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    std::string decoded;
    if (raw && unescapePath(seg, decoded)) seg = decoded;
    if (seg.empty() || seg == "." || seg == "..") return true;
    if (j == std::string_view::npos) return false;
    i = j + 1;
  }
}

// The agent's answer reaches the browser as data only: JSON and plain text as
// labelled, anything else as bytes, so that no answer is ever taken for a
// script, a style sheet or a page of the console's own origin.
std::string passedContentType(const std::string& agentType) {
  std::string media = agentType.substr(0, agentType.find(';'));
  while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.pop_back();
  for (auto& c : media) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool json = media == "application/json" || (media.starts_with("application/") && media.ends_with("+json"));
  if (json || media == "text/plain") return agentType;
  return "application/octet-stream";
}

bool hasBody(const HttpRequest& r) {
  if (r.headers.has("Transfer-Encoding")) return true;
  std::string len = r.headers.get("Content-Length");
  return !len.empty() && len != "0";
}
}  // namespace

Task<void> Console::hProxy(ResponseWriter& w, HttpRequest& r) {
  std::string name = r.pathValue("name");
  if (!proxiedMethod(r.method)) {
    w.header().set("Allow", "GET, HEAD, POST, PUT, DELETE");
    writeErr(w, 405, "method not allowed");
    co_return;
  }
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
  // The browser's own escaping goes on to the agent; an escape that is no
  // escape ("%zz", a bare "%") is the browser's mistake, not the agent's.
  std::string raw = rawRest(r);
  if (!raw.starts_with("v1/") || hasDotOrEmptySegment(rest, false) || hasDotOrEmptySegment(raw, true)) {
    writeErr(w, 400, "bad request path");
    co_return;
  }
  auto url = agentUrl(name, std::string_view(raw).substr(2));
  if (!url) {
    writeErr(w, 400, url.error().text());
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  auto ctx = Context::withTimeout(r.ctx, std::chrono::seconds(60), ex);

  ClientRequest req;
  req.method = r.method;
  req.url = *url;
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
  w.header().set("Content-Type", passedContentType(a.headers.get("Content-Type")));
  w.header().set("Cache-Control", "no-store");
  // Whatever the agent answers runs in a sandbox: as a page it gets an
  // origin of its own and no scripts, so it can neither read the console's
  // cookie nor call the console's API as the console's own pages do.
  w.header().set("Content-Security-Policy", sandboxedPolicy());
  w.writeHeader(a.status);
  std::string buf(kCopyChunk, '\0');
  for (;;) {
    auto n = co_await a.readSome(buf.data(), buf.size());
    if (!n) {
      // The agent's answer broke off (or the 60 s ran out): the browser must
      // see a broken answer, not a shorter whole one.
      w.abort();
      break;
    }
    if (*n == 0) break;
    w.write(std::string_view(buf.data(), *n));
    if (Error e = co_await w.flush()) break;
  }
  a.close();
}

}  // namespace qv::console
