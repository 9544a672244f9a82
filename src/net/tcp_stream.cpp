/*
 * Turns TCP sockets into Streams and handles the "host:port" text that goes with them. dialTcp
 * resolves the host, connects and passes the socket to makeTcpStream, which marks the descriptor
 * close-on-exec and wraps it in a TcpStreamImpl. Reads, writes and close then go straight to the
 * socket, while the addresses come from text saved at construction.
 */
#include "net/tcp_stream.h"

#include <fcntl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace qv {

namespace {

std::string endpointText(const asio::ip::tcp::endpoint& ep) {
  return joinHostPort(ep.address().to_string(), std::to_string(ep.port()));
}

class TcpStreamImpl : public StreamImpl {
 public:
  // The addresses are read now because a closed socket can no longer report them; one that can't
  // be read stays empty. ex_ is built from sock_, so sock_ must stay declared first.
  explicit TcpStreamImpl(asio::ip::tcp::socket s) : sock_(std::move(s)), ex_(sock_.get_executor()) {
    error_code ec;
    auto l = sock_.local_endpoint(ec);
    if (!ec) local_ = endpointText(l);
    auto r = sock_.remote_endpoint(ec);
    if (!ec) remote_ = endpointText(r);
    sock_.set_option(asio::ip::tcp::no_delay(true), ec);
  }
  asio::any_io_executor executor() const override { return ex_; }
  void readSome(asio::mutable_buffer b, IoHandler h) override { sock_.async_read_some(b, std::move(h)); }
  void writeSome(asio::const_buffer b, IoHandler h) override { sock_.async_write_some(b, std::move(h)); }
  void close() override {
    error_code ec;
    // Shutdown fails on a socket that is not connected; its error is dropped so that close still
    // runs and cancels pending operations.
    sock_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    sock_.close(ec);
  }
  std::string localAddress() const override { return local_; }
  std::string remoteAddress() const override { return remote_; }

 private:
  asio::ip::tcp::socket sock_;
  asio::any_io_executor ex_;
  std::string local_, remote_;
};

}  // namespace

void setCloseOnExec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

Stream makeTcpStream(asio::ip::tcp::socket sock) {
  if (sock.is_open()) setCloseOnExec(sock.native_handle());
  return Stream(std::make_shared<TcpStreamImpl>(std::move(sock)));
}

// Writes host and port only on success. In "[::1]:80" the bracket closes at index 4, giving "::1"
// and "80"; ":80" gives an empty host. The port is not checked to be a number.
bool splitHostPort(std::string_view addr, std::string& host, std::string& port) {
  if (addr.empty()) return false;
  if (addr.front() == '[') {
    auto close = addr.find(']');
    if (close == std::string_view::npos || close + 1 >= addr.size() || addr[close + 1] != ':') return false;
    host = std::string(addr.substr(1, close - 1));
    port = std::string(addr.substr(close + 2));
    return true;
  }
  auto colon = addr.rfind(':');
  if (colon == std::string_view::npos) return false;
  if (addr.substr(0, colon).find(':') != std::string_view::npos) return false;  // unbracketed v6
  host = std::string(addr.substr(0, colon));
  port = std::string(addr.substr(colon + 1));
  return true;
}

// A colon in host means IPv6 and adds brackets, so host must come without them: "::1" and "80"
// give "[::1]:80".
std::string joinHostPort(std::string_view host, std::string_view port) {
  std::string out;
  if (host.find(':') != std::string_view::npos) {
    out += '[';
    out += host;
    out += ']';
  } else {
    out += host;
  }
  out += ':';
  out += port;
  return out;
}

Task<Result<Stream>> dialTcp(Ctx ctx, std::string host, std::string port) {
  auto op = [](std::string host, std::string port) -> Task<Result<Stream>> {
    auto ex = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver res(ex);
    auto [rec, eps] = co_await res.async_resolve(host, port, useTuple);
    if (rec) co_return fail(Error::fromCode(rec, "dial tcp " + joinHostPort(host, port)));
    asio::ip::tcp::socket sock(ex);
    // Tries the resolved endpoints in turn; cec is set only when none of them connects.
    auto [cec, ep] = co_await asio::async_connect(sock, eps, useTuple);
    if (cec) co_return fail(Error::fromCode(cec, "dial tcp " + joinHostPort(host, port)));
    co_return makeTcpStream(std::move(sock));
  };
  co_return co_await runCtx<Stream>(ctx, op(std::move(host), std::move(port)));
}

}  // namespace qv
