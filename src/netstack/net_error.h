// How lwIP's failures reach callers: stream operations complete with the
// usual system error codes (so code written for sockets, Beast and Asio's
// SSL keeps working), and dial or accept failures become qv::Errors with
// short lower-case texts.
#pragma once

#include <boost/system/error_code.hpp>

#include "base/error.h"

namespace qv::netstack {

using boost::system::error_code;

// The code for an lwIP error reported through tcp_err. While connecting, a
// reset means the far side refused the connection.
error_code codeFromLwipErr(int lwipErr, bool connecting);

// The code for an error returned by an lwIP call (tcp_connect, tcp_bind...).
error_code codeFromLwipCall(int lwipErr);

// "connection refused", "connection reset by peer", ... with kind Timeout for
// time-outs and Canceled for aborted operations.
Error errorFromCode(const error_code& ec);

}  // namespace qv::netstack
