// Figures for reaching servers, run in-process against stand-in agents that
// bench/reach_bench.py starts and adds to a console state directory:
//  1. `call` GET "/about" per server: the first call after the tunnel comes
//     up, warm calls on the pooled connection, and cold calls (a new
//     connection each time: TCP, the relay handshakes, mutual TLS);
//  2. GET "/dashboard" straight through the server's pooled client against
//     the same request through the console's own HTTP proxy, interleaved;
//  3. a large answer streamed through the proxy: MB/s and this process's
//     peak resident memory.
// Usage: reach_bench --state DIR [--rounds N] [--cold N] [--stream-mib N] NAME...
// The console password comes from the environment (QV_BENCH_PASSWORD).
#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "console/console.h"
#include "net/http_client.h"
#include "net/http_server.h"
#include "net/tcp_stream.h"

namespace {

using namespace std::chrono_literals;
using qv::Ctx;
using qv::Result;
using qv::Task;
namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;

struct Args {
  std::string state;
  int rounds = 500;
  int cold = 50;
  std::size_t streamMiB = 256;
  std::vector<std::string> names;
};

// Fractional milliseconds, so calls well under one millisecond still give a usable figure.
double msSince(SteadyClock::time_point t) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
}

struct Figures {
  double p50 = 0, p99 = 0;
};

// Takes a copy because it sorts. The rank is rounded to the nearest sample without interpolation:
// with 500 samples p99 is index 494 (0.99 * 499 + 0.5 = 494.51), with 50 it is index 49, the
// slowest one. An empty list gives zeros.
Figures percentiles(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  auto at = [&v](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))]; };
  return {at(0.50), at(0.99)};
}

// VmHWM is the kernel's high-water mark of resident memory in KiB, so later readings include every
// earlier peak of the process. Gives 0 when the line is not found.
long peakRssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

Ctx limit(std::chrono::seconds d, asio::any_io_executor ex) {
  return qv::Context::withTimeout(qv::Context::background(), d, ex);
}

// One GET "/about" through `call`; false (with a message) on failure.
Task<bool> aboutOnce(qv::console::Reach& reach, std::string name, double& ms) {
  auto ex = co_await asio::this_coro::executor;
  boost::json::value out;
  auto t = SteadyClock::now();
  qv::Error e = co_await reach.call(limit(30s, ex), name, "GET", "/about", std::nullopt, &out);
  ms = msSince(t);
  if (e) std::fprintf(stderr, "%s: %s\n", name.c_str(), e.text().c_str());
  co_return !e;
}

// The first call is timed on its own, before the warm ones can reuse its connection. Any failed
// call ends this server's figures without printing a line, so a printed line stands for complete
// sample sets.
Task<void> callFigures(qv::console::Reach& reach, std::string name, int rounds, int cold) {
  double first = 0;
  if (!co_await aboutOnce(reach, name, first)) co_return;
  std::vector<double> warm, fresh;
  for (int i = 0; i < rounds; ++i) {
    double ms = 0;
    if (!co_await aboutOnce(reach, name, ms)) co_return;
    warm.push_back(ms);
  }
  for (int i = 0; i < cold; ++i) {
    // Dropping the pooled connection outside the timed part makes the next call pay for a new one.
    reach.forget(name);
    double ms = 0;
    if (!co_await aboutOnce(reach, name, ms)) co_return;
    fresh.push_back(ms);
  }
  Figures w = percentiles(warm), c = percentiles(fresh);
  std::printf("call GET /about  %-10s first %7.2f ms | warm p50 %6.3f ms p99 %6.3f ms | cold p50 %6.2f ms p99 %6.2f ms\n",
              name.c_str(), first, w.p50, w.p99, c.p50, c.p99);
  std::fflush(stdout);
}

// The whole body of a response; the byte count, or -1 on failure.
Task<long long> drain(Result<std::shared_ptr<qv::ClientResponse>> res) {
  if (!res) {
    std::fprintf(stderr, "request: %s\n", res.error().text().c_str());
    co_return -1;
  }
  if ((*res)->status != 200) {
    std::fprintf(stderr, "request: status %d\n", (*res)->status);
    co_return -1;
  }
  // Static, to keep 256 KiB out of the coroutine frame. All calls share it, which works because
  // the contents are ignored and benchMain awaits one drain at a time.
  static char buf[256 << 10];
  long long total = 0;
  for (;;) {
    auto n = co_await (*res)->readSome(buf, sizeof buf);
    if (!n) {
      std::fprintf(stderr, "body: %s\n", n.error().text().c_str());
      co_return -1;
    }
    // A read of zero bytes marks the end of the body.
    if (*n == 0) co_return total;
    total += static_cast<long long>(*n);
  }
}

// A client of the console's own HTTP server. request() adds the session cookie once login() has
// stored one, so login() has to come before the proxied requests.
struct ConsoleClient {
  std::shared_ptr<qv::HttpClient> http;
  std::string base;  // "http://127.0.0.1:port"
  std::string cookie;

  qv::ClientRequest request(std::string method, std::string path) const {
    qv::ClientRequest r;
    r.method = std::move(method);
    r.url = base + path;
    r.headers.set("X-QV", "1");
    if (!cookie.empty()) r.headers.set("Cookie", cookie);
    return r;
  }
};

Task<bool> login(ConsoleClient& c, std::string password) {
  qv::ClientRequest r = c.request("POST", "/console/api/login");
  r.headers.set("Content-Type", "application/json");
  boost::json::object body;
  body["password"] = password;
  r.body = qv::jsonEncode(body);
  auto res = co_await c.http->send(std::move(r));
  if (!res || (*res)->status != 200) {
    std::fprintf(stderr, "login failed\n");
    co_return false;
  }
  std::string set = (*res)->headers.get("Set-Cookie");
  // Keeps only the name=value part: "a=b; Path=/" becomes "a=b". Without a semicolon find gives
  // npos and the whole header is kept.
  c.cookie = set.substr(0, set.find(';'));
  (void)co_await (*res)->readAll();
  co_return true;
}

std::int64_t unixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// query "" asks for the whole last hour of samples (a page's first
// request); "?since=..." asks for the newest few, as its 2-second poll does.
Task<void> proxyFigures(qv::console::Reach& reach, ConsoleClient& c, std::string name, int rounds, bool poll) {
  std::vector<double> direct, proxied;
  for (int i = 0; i < rounds + 10; ++i) {
    // Built once per turn, so the direct and the proxied request ask for the same span of samples.
    std::string query = poll ? "?since=" + std::to_string(unixMillis() - 4000) : "";
    qv::ClientRequest d;
    d.url = "https://" + name + "/control/v1/api/v1/dashboard" + query;
    auto t = SteadyClock::now();
    // The time covers the request and the reading of its whole body, not just the headers. Taking
    // both ways in turn exposes them to the same drift in load.
    if (co_await drain(co_await reach.do_(name, std::move(d))) < 0) co_return;
    double dms = msSince(t);
    t = SteadyClock::now();
    if (co_await drain(co_await c.http->send(c.request("GET", "/s/" + name + "/api/v1/dashboard" + query))) < 0)
      co_return;
    double pms = msSince(t);
    if (i >= 10) {  // the first few warm up both ways
      direct.push_back(dms);
      proxied.push_back(pms);
    }
  }
  // The "added" figure below is the difference of the two medians, not the median of the
  // differences per turn.
  Figures d = percentiles(direct), p = percentiles(proxied);
  std::printf("GET /dashboard%-5s %-10s direct p50 %6.3f ms p99 %6.3f ms | proxied p50 %6.3f ms p99 %6.3f ms | added p50 %6.3f ms\n",
              poll ? " poll" : " hour", name.c_str(), d.p50, d.p99, p.p50, p.p99, p.p50 - d.p50);
  std::fflush(stdout);
}

Task<void> streamFigures(qv::console::Reach& reach, ConsoleClient& c, std::string name, std::size_t mib) {
  // The shift turns MiB into bytes: 256 becomes 268435456. The rates below use decimal megabytes,
  // so that answer in 0.5 s prints as 536.9 MB/s.
  std::string query = "?size=" + std::to_string(mib << 20);
  // The console and its proxy run in this process, so the peak covers them as well as the client.
  // Growth is measured against the earlier peak and stays 0 if the streams never exceed it.
  long before = peakRssKiB();
  qv::ClientRequest d;
  d.url = "https://" + name + "/control/v1/api/v1/echo" + query;
  auto t = SteadyClock::now();
  long long n = co_await drain(co_await reach.do_(name, std::move(d)));
  double directS = msSince(t) / 1000;
  t = SteadyClock::now();
  long long m = co_await drain(co_await c.http->send(c.request("GET", "/s/" + name + "/api/v1/echo" + query)));
  double proxiedS = msSince(t) / 1000;
  if (n < 0 || m < 0) co_return;
  std::printf("stream %zu MiB     %-10s direct %6.1f MB/s | proxied %6.1f MB/s | peak RSS %ld MiB (grew %ld MiB)\n", mib,
              name.c_str(), n / 1e6 / directS, m / 1e6 / proxiedS, peakRssKiB() / 1024, (peakRssKiB() - before) / 1024);
  std::fflush(stdout);
}

// Runs the stages one after another so they don't compete for the single thread, then releases
// both sets of connections and shuts the server down. *rc is left alone when login fails, which
// keeps the caller's failure code.
Task<void> benchMain(qv::console::Console* console, std::string base, Args args, std::string password,
                     std::shared_ptr<qv::HttpServer> server, int* rc) {
  auto ex = co_await asio::this_coro::executor;
  auto& reach = console->reach();
  for (const auto& name : args.names) co_await callFigures(reach, name, args.rounds, args.cold);

  ConsoleClient c;
  qv::HttpClientOptions o;
  std::string host = "127.0.0.1", port = base.substr(base.rfind(':') + 1);
  // Every connection of this client goes to the loopback port taken from base.
  o.dial = [host, port](Ctx ctx) { return qv::dialTcp(ctx, host, port); };
  c.http = qv::HttpClient::make(o);
  c.base = base;
  if (co_await login(c, password)) {
    for (bool poll : {true, false})
      for (const auto& name : args.names) co_await proxyFigures(reach, c, name, args.rounds, poll);
    co_await streamFigures(reach, c, args.names.front(), args.streamMiB);
    *rc = 0;
  }
  c.http->closeIdle();
  reach.forgetAll();
  (void)co_await server->shutdown(limit(5s, ex));
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A flag at the end of the line yields an empty value, which becomes an empty string or 0 and
    // is turned down by the check below.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--state") args.state = next();
    else if (a == "--rounds") args.rounds = std::atoi(next().c_str());
    else if (a == "--cold") args.cold = std::atoi(next().c_str());
    else if (a == "--stream-mib") args.streamMiB = std::strtoul(next().c_str(), nullptr, 10);
    else args.names.push_back(a);
  }
  const char* pw = std::getenv("QV_BENCH_PASSWORD");
  if (args.state.empty() || args.names.empty() || !pw || args.rounds < 1 || args.cold < 1 || args.streamMiB < 1) {
    std::fprintf(stderr, "usage: QV_BENCH_PASSWORD=... reach_bench --state DIR [--rounds N] [--cold N] [--stream-mib N] NAME...\n");
    return 2;
  }

  qv::console::Options opt;
  opt.StateDir = args.state;
  // Port 0 lets the system pick a free port; the real one is read back from the server after
  // listen().
  opt.Listen = "127.0.0.1:0";
  auto console = qv::console::Console::New(opt);
  if (!console) {
    std::fprintf(stderr, "console: %s\n", console.error().text().c_str());
    return 1;
  }
  auto& c = **console;
  if (auto up = c.transport().UpNow(); !up) {
    std::fprintf(stderr, "wireguard: %s\n", up.error().text().c_str());
    return 1;
  }
  // Only servers that have a tunnel of their own and an empty Via are added as peers here.
  for (const auto& rec : c.servers().list())
    if (rec.Tunnel && rec.Via.empty()) (void)c.transport().AddPeer(rec.Name, *rec.Tunnel);

  // Declared before the server, which uses its executor, so it is destroyed after it.
  asio::io_context io(1);
  qv::HttpServerOptions so;
  so.handler = c.handler();
  auto server = std::make_shared<qv::HttpServer>(io.get_executor(), so);
  if (qv::Error e = server->listen(opt.Listen)) {
    std::fprintf(stderr, "listen: %s\n", e.text().c_str());
    return 1;
  }
  std::string base = "http://127.0.0.1:" + std::to_string(server->localEndpoint().port());
  asio::co_spawn(io, server->serve(), asio::detached);
  int rc = 1;
  std::string password = pw;
  // The handler stops the context when benchMain ends, even by an exception, so run() returns
  // whatever serve() still has pending. The pointers to c and rc stay valid because main blocks in
  // run() meanwhile.
  asio::co_spawn(io, benchMain(&c, base, args, password, server, &rc), [&io](std::exception_ptr) { io.stop(); });
  io.run();
  (void)c.transport().Down();
  return rc;
}
