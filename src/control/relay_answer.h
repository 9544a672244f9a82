// The relay's answer to the upgrade request, read from bytes as they arrive:
// first the response head, then, for a refusal, the start of its body, with
// the body's own framing (length, chunked, or up to the end of the stream).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qv::control {

// Bytes of a response head the reader buffers at most.
inline constexpr std::size_t kRelayHeadLimit = 4096;
// Bytes of a refusal body that reach the error text at most.
inline constexpr std::size_t kRefusalBodyLimit = 2048;

class RelayAnswer {
 public:
  RelayAnswer();
  ~RelayAnswer();
  RelayAnswer(const RelayAnswer&) = delete;
  RelayAnswer& operator=(const RelayAnswer&) = delete;

  // Looks for a complete head at the start of the bytes buffered so far.
  // Returns the head's length once complete, 0 while more is needed. Errors:
  // "malformed HTTP response: <why>", "response head too long" (a head that
  // does not fit in kRelayHeadLimit bytes).
  Result<std::size_t> parseHead(std::string_view buffered);
  int status() const { return status_; }

  // After the head of a refusal: takes the next bytes of the stream. The
  // body ends at its own end, after kRefusalBodyLimit bytes, or at a framing
  // error (what was read still counts). Framing bytes that arrive cut in
  // pieces are kept until they are whole (at most kRelayHeadLimit of them).
  void feedBody(std::string_view in);
  // The stream ended: a body that runs to the end of the stream is complete.
  void endOfInput();
  bool bodyDone() const { return bodyDone_; }
  const std::string& body() const { return body_; }

 private:
  struct Parser;
  std::unique_ptr<Parser> p_;
  int status_ = 0;
  bool bodyDone_ = false;
  std::string body_;
  std::string pending_;  // input the parser could not use yet
};

// The message of a refusal body: its "error" member when it is a JSON object
// with a non-empty text there, else the body as text.
std::string errMessage(std::string_view body);

}  // namespace qv::control
