// Error values with a cause chain. Each layer wraps the error it got with a
// short context ("ctx: inner"); callers test for kinds by walking the chain,
// never by matching text.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace qv {

enum class ErrKind {
  Plain,       // nothing a caller branches on
  Timeout,     // a deadline passed
  Canceled,    // the caller gave up
  NotFound,    // a file or record does not exist
  BadCode,     // a pairing code that cannot be used
  NeedBridge,  // a server that no way reaches
  Collision,   // two servers would share one tunnel address
  Request,     // the HTTP client's request error ("Get \"url\": inner")
};

class Error {
 public:
  Error() = default;  // no error

  // A new error with its full text.
  static Error make(std::string text, ErrKind kind = ErrKind::Plain);
  // "ctx: inner", keeping inner as the cause.
  static Error wrap(std::string_view ctx, const Error& inner, ErrKind kind = ErrKind::Plain);
  // An error whose text is given whole but which still keeps inner as its cause
  // (for forms like "tls with db1: inner" or "Get \"url\": inner").
  static Error withCause(std::string text, const Error& inner, ErrKind kind = ErrKind::Plain);
  // From a system error code; ENOENT-style codes get kind NotFound,
  // timed-out codes Timeout, cancellations Canceled.
  static Error fromCode(std::error_code ec, std::string_view ctx = {});
  static Error fromErrno(int err, std::string_view ctx = {});
  static Error timeout(std::string text = "context deadline exceeded");
  static Error canceled(std::string text = "context canceled");

  explicit operator bool() const { return node_ != nullptr; }
  const std::string& text() const;
  ErrKind kind() const { return node_ ? node_->kind : ErrKind::Plain; }
  Error cause() const;

  // Whether this error or any of its causes has the kind.
  bool is(ErrKind k) const;
  // The first error in the chain with the kind (empty when none).
  Error find(ErrKind k) const;

 private:
  struct Node {
    std::string text;
    ErrKind kind;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
  std::shared_ptr<const Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for the failing side of a Result.
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string text, ErrKind k = ErrKind::Plain) {
  return std::unexpected<Error>(Error::make(std::move(text), k));
}

}  // namespace qv
