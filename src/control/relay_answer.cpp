#include "control/relay_answer.h"

// GCC 12 reports a false -Wmaybe-uninitialized inside Beast's parser in
// sanitizer builds (clang has no such warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "base/json.h"

namespace qv::control {

namespace http = boost::beast::http;

struct RelayAnswer::Parser {
  http::response_parser<http::buffer_body> p;
};

RelayAnswer::RelayAnswer() : p_(std::make_unique<Parser>()) {
  p_->p.header_limit(static_cast<std::uint32_t>(kRelayHeadLimit));
  p_->p.body_limit(boost::none);  // only the first bytes are read anyway
  p_->p.eager(false);             // stop after the head
}

RelayAnswer::~RelayAnswer() = default;

Result<std::size_t> RelayAnswer::parseHead(std::string_view buffered) {
  if (p_->p.is_header_done()) return fail("response head already read");
  boost::system::error_code ec;
  std::size_t used = p_->p.put(boost::asio::const_buffer(buffered.data(), buffered.size()), ec);
  if (ec == http::error::need_more) {
    if (buffered.size() >= kRelayHeadLimit) return fail("response head too long");
    return 0;
  }
  if (ec == http::error::header_limit) return fail("response head too long");
  if (ec) return fail("malformed HTTP response: " + ec.message());
  if (!p_->p.is_header_done()) return 0;
  status_ = static_cast<int>(p_->p.get().result_int());
  // A head without a body (1xx, 204, 304, or an empty length) is the whole answer.
  if (p_->p.is_done()) bodyDone_ = true;
  return used;
}

void RelayAnswer::feedBody(std::string_view in) {
  if (bodyDone_) return;
  pending_.append(in);
  std::size_t pos = 0;
  while (!bodyDone_ && pos < pending_.size()) {
    std::size_t before = body_.size();
    std::size_t room = kRefusalBodyLimit - before;
    body_.resize(kRefusalBodyLimit);
    auto& b = p_->p.get().body();
    b.data = body_.data() + before;
    b.size = room;
    b.more = true;
    boost::system::error_code ec;
    std::size_t used = p_->p.put(boost::asio::const_buffer(pending_.data() + pos, pending_.size() - pos), ec);
    body_.resize(before + (room - b.size));
    pos += used;
    if (p_->p.is_done() || body_.size() >= kRefusalBodyLimit) {
      bodyDone_ = true;
    } else if (ec == http::error::need_more || (!ec && used == 0)) {
      break;  // a piece of framing waits for the rest
    } else if (ec && ec != http::error::need_buffer) {
      bodyDone_ = true;  // framing error: keep what was read
    }
  }
  pending_.erase(0, pos);
  if (pending_.size() > kRelayHeadLimit) bodyDone_ = true;
  if (bodyDone_) pending_.clear();
}

void RelayAnswer::endOfInput() {
  if (bodyDone_) return;
  boost::system::error_code ec;
  p_->p.put_eof(ec);
  bodyDone_ = true;
}

std::string errMessage(std::string_view body) {
  auto v = jsonParse(body);
  if (v && v->is_object()) {
    auto e = jsonString(v->as_object(), "error");
    if (e && !e->empty()) return *e;
  }
  return std::string(body);
}

}  // namespace qv::control
