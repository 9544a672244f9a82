/*
 * Turns events into JSON and back. eventToJson() leaves out empty optional members and
 * eventFromJson() reads a missing one as empty, so what the one writes the other reads back.
 * Reading stops at the first bad member and names it in the error. makeEvent() builds new events
 * with seq still 0; EventLog::append() numbers them.
 */
#include "alerts/event.h"

namespace qv::alerts {

std::string Event::subject() const {
  if (!server.empty()) return server;
  if (master.empty() && replica.empty()) return std::string();
  return master + " \u2192 " + replica;
}

json::object eventToJson(const Event& e) {
  json::object o;
  o["seq"] = e.seq;
  o["at"] = e.at;
  o["kind"] = e.kind;
  if (!e.server.empty()) o["server"] = e.server;
  if (!e.master.empty()) o["master"] = e.master;
  if (!e.replica.empty()) o["replica"] = e.replica;
  if (!e.state.empty()) o["state"] = e.state;
  o["text"] = e.text;
  o["msg"] = msg::toJson(e.msg);
  if (!e.detail.empty()) o["detail"] = e.detail;
  if (!e.link.empty()) o["link"] = e.link;
  return o;
}

namespace {

Error textMember(const json::object& o, const char* key, std::string& out, bool required) {
  const json::value* v = o.if_contains(key);
  // An absent optional member leaves out untouched, which is the empty string of a fresh Event.
  if (!v) return required ? Error::make(std::string(key) + " is missing") : Error();
  if (!v->is_string()) return Error::make(std::string(key) + " must be text");
  out = std::string(v->get_string());
  return Error();
}

Error intMember(const json::object& o, const char* key, std::int64_t& out) {
  const json::value* v = o.if_contains(key);
  if (!v) return Error::make(std::string(key) + " is missing");
  // A parsed whole number normally comes as int64; the unsigned form is taken too while it fits. A
  // number written as 5.0 is a double and is refused.
  if (v->is_int64()) {
    out = v->get_int64();
  } else if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
    out = static_cast<std::int64_t>(v->get_uint64());
  } else {
    return Error::make(std::string(key) + " must be an integer");
  }
  return Error();
}

}  // namespace

Result<Event> eventFromJson(const json::value& v) {
  if (!v.is_object()) return fail("an event must be an object");
  const auto& o = v.get_object();
  Event e;
  if (Error err = intMember(o, "seq", e.seq)) return fail(err);
  if (Error err = intMember(o, "at", e.at)) return fail(err);
  for (auto [key, out, required] : {std::tuple{"kind", &e.kind, true}, {"server", &e.server, false},
                                    {"master", &e.master, false}, {"replica", &e.replica, false},
                                    {"state", &e.state, false}, {"text", &e.text, true},
                                    {"detail", &e.detail, false}, {"link", &e.link, false}}) {
    if (Error err = textMember(o, key, *out, required)) return fail(err);
  }
  if (const json::value* m = o.if_contains("msg")) {
    auto rec = msg::fromJson(*m);
    if (!rec) return fail("msg must be a message record");
    e.msg = std::move(*rec);
  } else {
    // Without a record the plain text becomes the template, so msg can still be shown.
    e.msg.Tpl = e.text;
  }
  return e;
}

Event makeEvent(std::string kind, std::int64_t at, msg::M m) {
  Event e;
  e.kind = std::move(kind);
  e.at = at;
  // Rendered first, because m is moved away in the next line.
  e.text = m.String();
  e.msg = std::move(m);
  return e;
}

}  // namespace qv::alerts
