/*
 * Translates lwIP's error numbers into Asio codes, and those codes into Errors with a text and a
 * kind. Errors delivered by callback and errors returned from a call have separate tables, because
 * the same number can mean different things: ERR_ABRT is a time-out in the first and a plain abort
 * in the second.
 */
#include "netstack/net_error.h"

#include <boost/asio/error.hpp>

#include "netstack/lwip.h"

namespace qv::netstack {

namespace aerr = boost::asio::error;

error_code codeFromLwipErr(int lwipErr, bool connecting) {
  switch (lwipErr) {
    case ERR_RST:
      return connecting ? error_code(aerr::connection_refused) : error_code(aerr::connection_reset);
    case ERR_ABRT:
      // lwIP aborts a connection by itself when its retransmissions or
      // keep-alive probes run out (or, rarely, when memory does).
      return aerr::timed_out;
    // TcpConn::failLocked takes not_connected as an orderly end and turns it into end of file for
    // readers, so this mapping and that test must change together.
    case ERR_CLSD:
      return aerr::not_connected;
    default:
      return aerr::connection_aborted;
  }
}

error_code codeFromLwipCall(int lwipErr) {
  switch (lwipErr) {
    case ERR_OK:
      return {};
    case ERR_MEM:
    case ERR_BUF:
      return aerr::no_buffer_space;
    case ERR_RTE:
      return aerr::network_unreachable;
    case ERR_USE:
      return aerr::address_in_use;
    case ERR_VAL:
    case ERR_ARG:
      return aerr::invalid_argument;
    case ERR_ISCONN:
      return aerr::already_connected;
    case ERR_CONN:
    case ERR_CLSD:
      return aerr::not_connected;
    case ERR_RST:
      return aerr::connection_reset;
    default:
      return aerr::connection_aborted;
  }
}

Error errorFromCode(const error_code& ec) {
  struct Known {
    error_code code;
    const char* text;
    ErrKind kind;
  };
  // Built once, on first use, and searched in order. Comparing error codes compares the category
  // as well as the number, so an equal number from an unrelated category does not match; a code
  // without an entry goes to Error::fromCode below.
  static const Known known[] = {
      {aerr::connection_refused, "connection refused", ErrKind::Plain},
      {aerr::connection_reset, "connection reset by peer", ErrKind::Plain},
      {aerr::connection_aborted, "connection aborted", ErrKind::Plain},
      {aerr::timed_out, "connection timed out", ErrKind::Timeout},
      {aerr::not_connected, "connection closed", ErrKind::Plain},
      {aerr::network_unreachable, "network unreachable", ErrKind::Plain},
      {aerr::no_buffer_space, "out of memory in the network stack", ErrKind::Plain},
      {aerr::address_in_use, "address already in use", ErrKind::Plain},
      {aerr::invalid_argument, "invalid argument", ErrKind::Plain},
      {aerr::operation_aborted, "operation canceled", ErrKind::Canceled},
      {aerr::network_down, "network stack is closed", ErrKind::Plain},
      {aerr::eof, "connection closed by peer", ErrKind::Plain},
  };
  for (const auto& k : known)
    if (ec == k.code) return Error::make(k.text, k.kind);
  return Error::fromCode(ec);
}

}  // namespace qv::netstack
