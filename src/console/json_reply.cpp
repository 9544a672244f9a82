/*
 * Parses the first JSON value of a reply body and picks an error text out of it.
 */
#include "console/json_reply.h"

#include <boost/json/stream_parser.hpp>

namespace qv::console {

Result<json::value> decodeFirstJson(std::string_view body) {
  auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return fail("EOF");
  json::stream_parser p;
  boost::system::error_code ec;
  // write_some stops once a value is complete, so in `{"a":1} xyz` the tail is left unread rather
  // than reported as an error.
  p.write_some(body.data(), body.size(), ec);
  if (!ec && !p.done()) p.finish(ec);  // a number at the very end is complete only now
  if (ec) {
    if (ec == json::error::incomplete) return fail("unexpected EOF");
    return fail(ec.message());
  }
  return p.release();
}

std::string replyErrorText(std::string_view body) {
  auto v = decodeFirstJson(body);
  if (!v || !v->is_object()) return {};
  auto e = jsonString(v->as_object(), "error");
  return e ? *e : std::string();
}

}  // namespace qv::console
