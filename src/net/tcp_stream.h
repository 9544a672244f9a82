// Stream over a TCP socket, and dialling TCP under a Context.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "net/await.h"
#include "net/stream.h"

namespace qv {

Stream makeTcpStream(asio::ip::tcp::socket sock);

// Marks a descriptor close-on-exec, so that programs the process starts (a
// browser, the window's helpers) never hold the console's sockets.
void setCloseOnExec(int fd);

// Connects to host:port (numeric addresses, or names resolved by the system)
// before ctx ends.
Task<Result<Stream>> dialTcp(Ctx ctx, std::string host, std::string port);

// Splits "host:port", "[v6]:port"; false when the form is wrong.
bool splitHostPort(std::string_view addr, std::string& host, std::string& port);
std::string joinHostPort(std::string_view host, std::string_view port);

}  // namespace qv
