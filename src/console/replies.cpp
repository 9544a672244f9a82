/*
 * Builds the console's JSON replies and reads its JSON requests; writeErr and writeOK both end in
 * writeJSON, which sets the header before the status goes out.
 */
#include "console/replies.h"

namespace qv::console {

void writeJSON(ResponseWriter& w, int status, const json::value& v) {
  w.header().set("Content-Type", "application/json");
  w.writeHeader(status);
  w.write(jsonEncode(v) + "\n");
}

void writeErr(ResponseWriter& w, int status, std::string_view message) {
  json::object o;
  o["error"] = message;
  writeJSON(w, status, o);
}

void writeOK(ResponseWriter& w) {
  json::object o;
  o["ok"] = true;
  writeJSON(w, 200, o);
}

std::string shortErr(const Error& e) {
  if (e.is(ErrKind::Timeout)) return "timed out";
  // Strips the method and URL in front: the cause's text is enough for a reader who knows which
  // server was called.
  if (Error req = e.find(ErrKind::Request)) {
    if (Error inner = req.cause()) return inner.text();
  }
  return e.text();
}

// Unreadable, malformed and non-object bodies all give nullopt, so callers can answer them alike.
Task<std::optional<json::object>> readJSONObject(HttpRequest& r, std::size_t limit) {
  auto body = co_await r.readBody(limit);
  if (!body) co_return std::nullopt;
  auto v = jsonParse(*body);
  if (!v || !v->is_object()) co_return std::nullopt;
  co_return std::move(v->get_object());
}

bool textMember(const json::object& o, std::string_view key, std::string& out) {
  out.clear();
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return true;
  if (!it->value().is_string()) return false;
  out = std::string(it->value().get_string());
  return true;
}

}  // namespace qv::console
