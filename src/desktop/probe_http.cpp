/*
 * Fetches one small HTTP answer over a non-blocking socket under a single deadline. probeGet
 * connects, sends the request and collects bytes, calling parseProbeResponse after each read until
 * it yields a response or an error. The parser keeps no state between calls: it starts again at
 * the first byte each time, and the head and body limits bound that repeated work.
 */
#include "desktop/probe_http.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>

#include "net/tcp_stream.h"

namespace qv::desktop {

namespace {

using Clock = std::chrono::steady_clock;

// The next line (without its "\n" and an optional "\r") from data at pos.
std::optional<std::string_view> nextLine(std::string_view data, size_t& pos) {
  size_t nl = data.find('\n', pos);
  if (nl == std::string_view::npos) return std::nullopt;
  std::string_view line = data.substr(pos, nl - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // pos advances only past a complete line; when no newline has arrived it is left alone.
  pos = nl + 1;
  return line;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Takes digits only, so "+5" and "-1" are refused. The 12-digit cap keeps the sum within a 64-bit
// size_t.
std::optional<size_t> parseDecimal(std::string_view s) {
  if (s.empty() || s.size() > 12) return std::nullopt;
  size_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

// Reads a chunk length: "1a" gives 1 * 16 + 10 = 26. Eight digits at most keep the value within 32
// bits, and a "0x" prefix is refused.
std::optional<size_t> parseHex(std::string_view s) {
  if (s.empty() || s.size() > 8) return std::nullopt;
  size_t n = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    n = n * 16 + static_cast<size_t>(d);
  }
  return n;
}

using Parsed = Result<std::optional<ProbeResponse>>;

// The same shortage of bytes means "wait" while the connection is open and a cut-off answer once
// it has ended.
Parsed needMore(bool eof) {
  if (eof) return fail("unexpected EOF");
  return std::optional<ProbeResponse>{};
}

// Decodes a chunked body starting at pos.
Parsed parseChunked(std::string_view data, size_t pos, bool eof, ProbeResponse resp) {
  for (;;) {
    auto sizeLine = nextLine(data, pos);
    if (!sizeLine) return needMore(eof);
    // Anything after ";" is a chunk extension and is ignored: "5;a=b" gives 5. Without a ";" find
    // returns npos and the whole line is used.
    auto n = parseHex(trim(sizeLine->substr(0, sizeLine->find(';'))));
    if (!n) return fail("malformed chunk length");
    if (*n == 0) {
      // Trailers up to an empty line.
      for (;;) {
        auto t = nextLine(data, pos);
        if (!t) return needMore(eof);
        if (t->empty()) return std::optional<ProbeResponse>(std::move(resp));
      }
    }
    // Tested before the chunk is awaited, so an oversized one is refused from its length line
    // alone.
    if (resp.body.size() + *n > kProbeMaxBody) return fail("response body too large");
    // Asks for the chunk plus two bytes for "\r\n". After a bare "\n" the second byte belongs to
    // the next length line, so the lookups below stay within data.
    if (data.size() - pos < *n + 2) return needMore(eof);
    resp.body.append(data.substr(pos, *n));
    pos += *n;
    if (data.substr(pos, 2) == "\r\n") pos += 2;
    else if (data[pos] == '\n') pos += 1;
    else return fail("malformed chunk end");
  }
}

}  // namespace

// Returns a response when complete, nullopt when more bytes could complete it, and otherwise an
// error. With eof set it never returns nullopt, and probeGet depends on that.
Parsed parseProbeResponse(std::string_view data, bool eof) {
  size_t pos = 0;
  auto statusLine = nextLine(data, pos);
  if (!statusLine) {
    // Without this limit a peer that never sends a newline could make the buffer grow until the
    // deadline.
    if (data.size() > kProbeMaxHead) return fail("response head too large");
    return needMore(eof);
  }
  // "HTTP/1.x NNN reason"
  if (statusLine->size() < 12 || !statusLine->starts_with("HTTP/1.") || (*statusLine)[8] != ' ' ||
      (statusLine->size() > 12 && (*statusLine)[12] != ' ')) {
    return fail("malformed HTTP response");
  }
  // In "HTTP/1.1 200 OK" the code is at offsets 9 to 11, between the spaces at 8 and 12. The check
  // above has made sure those three characters exist.
  auto status = parseDecimal(statusLine->substr(9, 3));
  if (!status || *status < 100) return fail("malformed HTTP status code");

  ProbeResponse resp;
  resp.status = static_cast<int>(*status);
  std::optional<size_t> contentLength;
  bool chunked = false;
  for (;;) {
    auto line = nextLine(data, pos);
    if (!line) {
      if (data.size() > kProbeMaxHead) return fail("response head too large");
      return needMore(eof);
    }
    // Covers a head that arrived complete but too long, which the check for an unfinished line
    // does not see.
    if (pos > kProbeMaxHead) return fail("response head too large");
    if (line->empty()) break;
    size_t colon = line->find(':');
    // A colon at 0 would mean an empty header name.
    if (colon == std::string_view::npos || colon == 0) return fail("malformed header line");
    std::string_view name = line->substr(0, colon);
    std::string_view value = trim(line->substr(colon + 1));
    if (equalFold(name, "Content-Length")) {
      auto n = parseDecimal(value);
      // A repeated length is accepted only when it agrees: 5 and 5 pass, 5 and 6 fail.
      if (!n || (contentLength && *contentLength != *n)) return fail("bad Content-Length");
      contentLength = n;
    } else if (equalFold(name, "Transfer-Encoding")) {
      // Only the single coding "chunked" is understood; a list such as "gzip, chunked" is refused.
      if (!equalFold(value, "chunked")) return fail("unsupported transfer encoding");
      chunked = true;
    }
  }

  // Interim, empty and bodiless answers end with their head.
  if (resp.status < 200 || resp.status == 204 || resp.status == 304) return std::optional<ProbeResponse>(resp);
  // Chunked framing is tested before the length, because in HTTP it overrides Content-Length.
  if (chunked) return parseChunked(data, pos, eof, std::move(resp));
  std::string_view rest = data.substr(pos);
  if (contentLength) {
    if (*contentLength > kProbeMaxBody) return fail("response body too large");
    if (rest.size() < *contentLength) return needMore(eof);
    // Bytes beyond the announced length are ignored.
    resp.body.assign(rest.substr(0, *contentLength));
    return std::optional<ProbeResponse>(std::move(resp));
  }
  // No length: the body runs to the end of the connection.
  if (rest.size() > kProbeMaxBody) return fail("response body too large");
  // Only the end of the connection shows that such a body is complete.
  if (!eof) return std::optional<ProbeResponse>{};
  resp.body.assign(rest);
  return std::optional<ProbeResponse>(std::move(resp));
}

namespace {

// Sole owner of a descriptor, closing it on every way out of probeGet. Copying is disabled because
// two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits for events on fd until deadline; false when the time is up.
Result<bool> waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Recomputed on each round from a fixed deadline, so interruptions do not extend the wait. The
    // cast rounds down: with 0.6 ms left the result is 0 and the time counts as up.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    // Also true for an error or hang-up on the socket; the caller's next call on the socket then
    // reports which it was.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return fail(Error::fromErrno(errno, "poll"));
  }
}

Error timedOut() { return Error::timeout("no answer within the time limit"); }

}  // namespace

Result<ProbeResponse> probeGet(const std::string& hostPort, const std::string& path,
                               std::chrono::milliseconds limit, std::string_view extraHeaders) {
  // One deadline is shared by connecting, sending and receiving, so time spent in one step is
  // missing from the next.
  auto deadline = Clock::now() + limit;
  std::string host, port;
  if (!splitHostPort(hostPort, host, port)) return fail("bad address " + hostPort);

  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  // The port must be numeric, so no service name is looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res); rc != 0 || !res) {
    return fail("lookup " + host + ": " + ::gai_strerror(rc));
  }
  // Frees the address list on every return; res is still needed for the connect below.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> resGuard(res, &::freeaddrinfo);

  Fd sock(::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return fail(Error::fromErrno(errno, "socket"));
  if (::connect(sock.get(), res->ai_addr, res->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return fail(Error::fromErrno(errno, "dial tcp " + hostPort));
    auto ready = waitFor(sock.get(), POLLOUT, deadline);
    if (!ready) return fail(ready.error());
    if (!*ready) return fail(timedOut());
    // Being writable only says that the attempt has ended. SO_ERROR tells whether it succeeded.
    int soErr = 0;
    socklen_t len = sizeof soErr;
    ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &soErr, &len);
    if (soErr != 0) return fail(Error::fromErrno(soErr, "dial tcp " + hostPort));
  }

  // "Connection: close" asks the server to end the connection, which also marks the end of a body
  // sent without a length. The final "\r\n" is the empty line that closes the head.
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + hostPort +
                        "\r\nUser-Agent: quorvantis-desktop\r\nAccept: application/json\r\nConnection: close\r\n" +
                        std::string(extraHeaders) + "\r\n";
  size_t sent = 0;
  while (sent < request.size()) {
    // May accept only part of the request, hence the offset. MSG_NOSIGNAL turns a connection
    // closed by the peer into an EPIPE error instead of a SIGPIPE that could end the process.
    ssize_t n = ::send(sock.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return fail(Error::fromErrno(errno, "write"));
    }
    auto ready = waitFor(sock.get(), POLLOUT, deadline);
    if (!ready) return fail(ready.error());
    if (!*ready) return fail(timedOut());
  }

  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::recv(sock.get(), buf, sizeof buf, 0);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      // With eof set a successful result always holds a response, so the double dereference needs
      // no further check.
      auto r = parseProbeResponse(data, true);
      if (!r) return fail(r.error());
      return std::move(**r);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      auto ready = waitFor(sock.get(), POLLIN, deadline);
      if (!ready) return fail(ready.error());
      if (!*ready) return fail(timedOut());
      continue;
    } else {
      return fail(Error::fromErrno(errno, "read"));
    }
    // Trying after each read lets an answer with a known length finish without waiting for the
    // peer to close.
    auto r = parseProbeResponse(data, false);
    if (!r) return fail(r.error());
    if (*r) return std::move(**r);
  }
}

}  // namespace qv::desktop
