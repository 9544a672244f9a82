/*
 * The client half runs as coroutines over a qv::Stream, the server half as blocking sockets on
 * plain threads. exchange runs sendSide and receiveSide together, and serve hands the upload to a
 * reader thread while it sends the download itself, so full socket buffers in one direction cannot
 * stall the other. The two directions use different patterns, from seed and from seed ^ 0xD0D0, so
 * bytes echoed back would not pass. The client compares the download byte by byte and checks the
 * upload by comparing its own digest with the one the server sends last.
 */
#include "transfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cstring>

namespace qvtest {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr); }
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Sha256::update(const std::uint8_t* p, std::size_t n) { EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), p, n); }
// Ends the hash: the context is not set up again here, so neither update nor a second finish may
// follow.
Digest Sha256::finish() {
  Digest d{};
  unsigned len = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), d.data(), &len);
  return d;
}

// Each 64-bit word is handed out low byte first. word_ and left_ carry an unfinished word into the
// next call, so chunk borders do not matter: filling 5 bytes and then 3 gives the same bytes as
// filling 8 at once. Sender and checker may therefore use different chunk sizes.
void Pattern::fill(std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (left_ == 0) {
      s_ ^= s_ << 13;
      s_ ^= s_ >> 7;
      s_ ^= s_ << 17;
      word_ = s_;
      left_ = 8;
    }
    p[i] = static_cast<std::uint8_t>(word_);
    word_ >>= 8;
    --left_;
  }
}

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Big-endian, whatever the host's order: v = 1 leaves p[0] to p[6] zero and sets p[7] to 1. get64
// must stay its exact inverse.
void put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 7; i >= 0; --i) p[7 - i] = static_cast<std::uint8_t>(v >> (i * 8));
}
std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

bool readFull(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    // End of stream counts as failure too, because the caller needs all n bytes.
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeFull(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would kill the whole test process.
    ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// The server's part of the upload: the digest of what arrived, or nothing.
std::optional<Digest> receiveAll(int fd, std::uint64_t n) {
  Sha256 sha;
  std::vector<std::uint8_t> buf(kChunk);
  while (n > 0) {
    // Never asks for more than is still due. The minimum is taken in 64 bits before narrowing, so
    // a large n is not cut.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, buf.size()));
    ssize_t got = ::read(fd, buf.data(), want);
    if (got <= 0) return std::nullopt;
    sha.update(buf.data(), static_cast<std::size_t>(got));
    n -= static_cast<std::uint64_t>(got);
  }
  return sha.finish();
}

bool sendPattern(int fd, std::uint64_t n, std::uint64_t seed) {
  Pattern pat(seed);
  std::vector<std::uint8_t> buf(kChunk);
  while (n > 0) {
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(n, buf.size()));
    pat.fill(buf.data(), len);
    if (!writeFull(fd, buf.data(), len)) return false;
    n -= len;
  }
  return true;
}

}  // namespace

KernelExchangeServer::KernelExchangeServer(const std::string& ip, std::uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0) {
    if (s >= 0) ::close(s);
    return;
  }
  // Set only once the socket listens, because ok() and the destructor judge by it. The thread
  // starts last, since it reads both descriptors.
  fd_ = s;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

KernelExchangeServer::~KernelExchangeServer() {
  // After a failed constructor there is no thread and no eventfd to clean up.
  if (fd_ < 0) return;
  std::uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
  // The acceptor is the only thread that adds to workers_, so it must have ended before the loop
  // walks that vector.
  acceptor_.join();
  for (auto& t : workers_) t.join();
  ::close(fd_);
  ::close(wakeFd_);
}

int KernelExchangeServer::servedOnceEnded(int n, std::chrono::milliseconds limit) const {
  auto until = std::chrono::steady_clock::now() + limit;
  // Broken connections count as well, so a failed exchange ends the wait early instead of using up
  // the limit. After a timeout the result may be below n.
  while (served_.load() + broken_.load() < n && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return served_.load();
}

void KernelExchangeServer::acceptLoop() {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    // Checked before accepting, so connections still waiting are dropped once the destructor has
    // written to wakeFd_.
    if (p[1].revents) return;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    workers_.emplace_back([this, c] { serve(c); });
  }
}

void KernelExchangeServer::serve(int fd) {
  // A stalled peer must not hang the test's end forever.
  timeval tv{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::uint8_t hdr[24];
  if (!readFull(fd, hdr, sizeof hdr)) {
    broken_++;
    ::close(fd);
    return;
  }
  std::uint64_t up = get64(hdr), down = get64(hdr + 8), seed = get64(hdr + 16);
  std::optional<Digest> digest;
  std::thread reader([&] { digest = receiveAll(fd, up); });
  // Sends from this thread while reader drains the upload; digest may be read only after the join.
  bool sent = sendPattern(fd, down, seed ^ 0xD0D0);
  reader.join();
  // The digest goes out after both directions are done, so it directly follows the last download
  // byte, where receiveSide expects it.
  if (sent && digest && writeFull(fd, digest->data(), digest->size())) {
    served_++;
  } else {
    broken_++;
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

namespace {

qv::Task<qv::Result<Digest>> sendSide(qv::Stream& s, std::uint64_t up, std::uint64_t down, std::uint64_t seed) {
  std::vector<std::uint8_t> buf(kChunk);
  put64(buf.data(), up);
  put64(buf.data() + 8, down);
  put64(buf.data() + 16, seed);
  // The buffer is reused for the pattern, which is possible because the write has completed when
  // the await returns.
  auto [ec, n] = co_await boost::asio::async_write(s, boost::asio::buffer(buf.data(), 24), qv::useTuple);
  if (ec) co_return qv::fail("write header: " + ec.message());
  Sha256 sha;
  Pattern pat(seed);
  while (up > 0) {
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(up, buf.size()));
    pat.fill(buf.data(), len);
    sha.update(buf.data(), len);
    auto [wec, wn] = co_await boost::asio::async_write(s, boost::asio::buffer(buf.data(), len), qv::useTuple);
    if (wec) co_return qv::fail("write: " + wec.message());
    up -= len;
  }
  // Hashes what was sent; exchange compares this with the server's digest.
  co_return sha.finish();
}

qv::Task<qv::Result<Digest>> receiveSide(qv::Stream& s, std::uint64_t down, std::uint64_t seed) {
  std::vector<std::uint8_t> buf(kChunk), want(kChunk);
  // Must match the seed change in serve.
  Pattern pat(seed ^ 0xD0D0);
  std::uint64_t at = 0;
  while (at < down) {
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(down - at, buf.size()));
    auto [ec, n] = co_await boost::asio::async_read(s, boost::asio::buffer(buf.data(), len), qv::useTuple);
    if (ec) co_return qv::fail("read at " + std::to_string(at) + ": " + ec.message());
    pat.fill(want.data(), len);
    if (std::memcmp(buf.data(), want.data(), len) != 0)
      co_return qv::fail("received bytes differ near offset " + std::to_string(at));
    at += len;
  }
  // With down = 0 the loop is skipped and the digest is the first thing read.
  Digest d{};
  auto [ec, n] = co_await boost::asio::async_read(s, boost::asio::buffer(d), qv::useTuple);
  if (ec) co_return qv::fail("read digest: " + ec.message());
  co_return d;
}

}  // namespace

qv::Task<qv::Result<ExchangeResult>> exchange(qv::Stream s, std::uint64_t up, std::uint64_t down, std::uint64_t seed) {
  using namespace boost::asio::experimental::awaitable_operators;
  // Both sides hold references to s, which lives in this coroutine's frame, so it is closed only
  // after both have ended. They return failures as values, and the upload's error is reported
  // first if both failed.
  auto [sent, got] = co_await (sendSide(s, up, down, seed) && receiveSide(s, down, seed));
  s.close();
  if (!sent) co_return qv::fail(sent.error());
  if (!got) co_return qv::fail(got.error());
  if (*sent != *got) co_return qv::fail("the server's digest of the upload differs");
  co_return ExchangeResult{up, down};
}

}  // namespace qvtest
