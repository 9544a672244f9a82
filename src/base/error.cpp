/*
 * Builds and walks chains of immutable, shared error nodes. Wrapping adds a node that points at
 * the inner one, so copies and wrappers share causes without copying them.
 */
#include "base/error.h"

#include <cerrno>
#include <cstring>

namespace qv {

namespace {
const std::string kEmpty;

ErrKind kindOfCode(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory) return ErrKind::NotFound;
  if (ec == std::errc::timed_out) return ErrKind::Timeout;
  if (ec == std::errc::operation_canceled) return ErrKind::Canceled;
  return ErrKind::Plain;
}
}  // namespace

Error Error::make(std::string text, ErrKind kind) {
  return Error(std::make_shared<Node>(Node{std::move(text), kind, nullptr}));
}

Error Error::wrap(std::string_view ctx, const Error& inner, ErrKind kind) {
  std::string t(ctx);
  t += ": ";
  t += inner.text();
  return Error(std::make_shared<Node>(Node{std::move(t), kind, inner.node_}));
}

Error Error::withCause(std::string text, const Error& inner, ErrKind kind) {
  return Error(std::make_shared<Node>(Node{std::move(text), kind, inner.node_}));
}

Error Error::fromCode(std::error_code ec, std::string_view ctx) {
  Error base = make(ec.message(), kindOfCode(ec));
  if (ctx.empty()) return base;
  // The wrapper is Plain and the specific kind stays on the cause. For ENOENT with a context,
  // kind() answers Plain while is(NotFound) answers true.
  return wrap(ctx, base);
}

Error Error::fromErrno(int err, std::string_view ctx) {
  return fromCode(std::error_code(err, std::generic_category()), ctx);
}

Error Error::timeout(std::string text) { return make(std::move(text), ErrKind::Timeout); }
Error Error::canceled(std::string text) { return make(std::move(text), ErrKind::Canceled); }

// The reference lives only as long as a node holding the text; an empty error answers the static
// empty string.
const std::string& Error::text() const { return node_ ? node_->text : kEmpty; }

Error Error::cause() const { return node_ ? Error(node_->cause) : Error(); }

bool Error::is(ErrKind k) const { return static_cast<bool>(find(k)); }

// The search starts at this error itself, so the outermost match wins.
Error Error::find(ErrKind k) const {
  for (auto n = node_; n; n = n->cause)
    if (n->kind == k) return Error(n);
  return Error();
}

}  // namespace qv
