/*
 * Turns a textual IP address and a port into a connected stream on the userspace stack. dialOver
 * rejects bad input before it touches the stack, then passes a single attempt to runCtx together
 * with the caller's context. The attempt creates the pcb under the core lock, wraps the connection
 * in a stream and only then connects, so setup and connect failures both carry the same "dial tcp"
 * prefix.
 */
#include "netstack/tcp_dial.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>

#include "net/tcp_stream.h"
#include "netstack/lwip.h"
#include "netstack/lwip_stream.h"
#include "netstack/net_error.h"
#include "netstack/tcp_conn.h"

namespace qv::netstack {

namespace {

Task<Result<Stream>> connectOnce(std::shared_ptr<Registry> reg, ip_addr_t ip, std::uint16_t port,
                                 std::string where) {
  auto ex = co_await asio::this_coro::executor;
  std::shared_ptr<TcpConn> conn;
  error_code setupErr;
  {
    CoreLock lk;
    // A closed registry is noticed before allocation, so that path has no pcb to free.
    tcp_pcb* pcb = reg->closed ? nullptr : tcp_new_ip_type(IP_GET_TYPE(&ip));
    if (reg->closed) {
      setupErr = asio::error::network_down;
    } else if (!pcb) {
      setupErr = asio::error::no_buffer_space;
    } else {
      conn = TcpConn::adoptLocked(pcb, reg, true);
      conn->setExecutorLocked(ex);
    }
  }
  // Reported after the lock's scope has ended; the coroutine must not suspend while it holds the
  // core lock.
  if (setupErr) co_return fail(Error::wrap(where, errorFromCode(setupErr)));
  // The stream owns the attempt from here: leaving early closes it.
  Stream s = makeLwipStream(conn);
  auto [ec] = co_await conn->asyncConnect(ip, port, useTuple);
  if (ec) co_return fail(Error::wrap(where, errorFromCode(ec)));
  co_return s;
}

}  // namespace

Task<Result<Stream>> dialOver(std::shared_ptr<Registry> reg, Ctx ctx, std::string host, std::uint16_t port) {
  boost::system::error_code pec;
  auto addr = asio::ip::make_address(host, pec);
  std::string where = "dial tcp " + joinHostPort(pec ? host : addr.to_string(), std::to_string(port));
  if (pec) co_return fail(Error::wrap(where, Error::make("not an IP address")));
  if (port == 0) co_return fail(Error::wrap(where, Error::make("invalid port")));
  ip_addr_t ip;
  if (!ipaddr_aton(addr.to_string().c_str(), &ip)) co_return fail(Error::wrap(where, Error::make("not an IP address")));
  co_return co_await runCtx<Stream>(std::move(ctx), connectOnce(std::move(reg), ip, port, where));
}

}  // namespace qv::netstack
