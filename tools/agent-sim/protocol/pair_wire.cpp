/*
 * Translates the two pairing messages between records and JSON. Both parsers take the body to an
 * object, then the text members, then the optional transport advert, and stop at the first member
 * of a wrong type. They do not insist on presence: an absent member ends up as empty text or an
 * unset advert, and judging that is left to the caller.
 */
#include "protocol/pair_wire.h"

#include "base/json.h"
#include "transport/advert_json.h"

namespace qv::sim {

namespace {

Result<std::string> textMember(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return std::string();
  if (!it->value().is_string()) return fail("member \"" + std::string(key) + "\" is not a string");
  return std::string(it->value().get_string());
}

// Two levels of result: a failure means the advert is there but malformed, while success with an
// empty optional means it is absent or null.
Result<std::optional<transport::Advert>> advertMember(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return std::optional<transport::Advert>();
  auto a = transport::advertFromJson(it->value());
  if (!a) return fail(Error::wrap(std::string(key), a.error()));
  return std::optional<transport::Advert>(std::move(*a));
}

Result<json::object> objectOf(std::string_view body) {
  auto v = jsonParse(body);
  if (!v) return fail(v.error());
  if (!v->is_object()) return fail("body is not a JSON object");
  // Moved out, since v ends with this function and a copy would duplicate the whole body.
  return std::move(v->get_object());
}

}  // namespace

json::object toJson(const PairRequest& r) {
  json::object o;
  o["secret"] = r.secret;
  o["initiator_name"] = r.initiatorName;
  o["initiator_addr"] = r.initiatorAddr;
  o["initiator_ca_pem"] = r.initiatorCaPem;
  // Written only when set, so an absent advert is read back as absent.
  if (r.initiatorTransport) o["initiator_transport"] = transport::advertToJson(*r.initiatorTransport);
  return o;
}

json::object toJson(const PairResponse& r) {
  json::object o;
  o["responder_name"] = r.responderName;
  o["responder_ca_pem"] = r.responderCaPem;
  if (r.responderTransport) o["responder_transport"] = transport::advertToJson(*r.responderTransport);
  o["role"] = r.role;
  return o;
}

Result<PairRequest> parsePairRequest(std::string_view body) {
  auto o = objectOf(body);
  if (!o) return fail(o.error());
  PairRequest r;
  // The pointers lead into r, so each text lands in its field as it is read. On a failure r is
  // dropped with what it holds so far.
  for (auto [key, field] : {std::pair<const char*, std::string*>{"secret", &r.secret},
                            {"initiator_name", &r.initiatorName},
                            {"initiator_addr", &r.initiatorAddr},
                            {"initiator_ca_pem", &r.initiatorCaPem}}) {
    auto s = textMember(*o, key);
    if (!s) return fail(s.error());
    *field = std::move(*s);
  }
  auto a = advertMember(*o, "initiator_transport");
  if (!a) return fail(a.error());
  r.initiatorTransport = std::move(*a);
  return r;
}

Result<PairResponse> parsePairResponse(std::string_view body) {
  auto o = objectOf(body);
  if (!o) return fail(o.error());
  PairResponse r;
  for (auto [key, field] : {std::pair<const char*, std::string*>{"responder_name", &r.responderName},
                            {"responder_ca_pem", &r.responderCaPem},
                            {"role", &r.role}}) {
    auto s = textMember(*o, key);
    if (!s) return fail(s.error());
    *field = std::move(*s);
  }
  auto a = advertMember(*o, "responder_transport");
  if (!a) return fail(a.error());
  r.responderTransport = std::move(*a);
  return r;
}

// Accepts names of 1 to 64 bytes, not characters: a letter that takes two bytes in UTF-8 counts
// twice. With both slashes and the two dot names refused, an accepted name stays a single path
// component.
bool validPeerName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  // Unsigned on purpose of the comparison: where char is signed, a UTF-8 byte such as 0xC3 would
  // be negative, fall below 0x20 and be refused as a control character.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

}  // namespace qv::sim
