// Reading an agent's JSON replies: the first JSON value of a body (anything
// after it is ignored, as a stream decoder would), and the error text of a
// failure reply.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace qv::console {

// The first JSON value of the body. Errors: "EOF" (nothing but white space),
// "unexpected EOF" (cut short), or the parser's message.
Result<json::value> decodeFirstJson(std::string_view body);

// The "error" member of a failure reply when the body's first value is an
// object with a text there; "" otherwise.
std::string replyErrorText(std::string_view body);

}  // namespace qv::console
