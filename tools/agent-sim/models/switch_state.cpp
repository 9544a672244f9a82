/*
 * Keeps the switch state an agent reports and the script by which tests steer its next jobs. stage
 * changes both from one JSON body, toJson and scriptJson show them, and slot maps a member name to
 * its field for reading and writing alike. takeFailure and takeWarning hand a staged event to a
 * job and disarm it, so each staging takes effect once. Nothing here locks, so callers sharing an
 * object between threads must guard it themselves.
 */
#include "models/switch_state.h"

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

namespace {

// toJson visits only these names, so a new member has to be added both here and in slot.
const char* const kMembers[] = {"job", "fence", "promotion", "hold", "frozen", "rollback"};

// The pointer refers into s and lives no longer than it. A null result tells stage that the key is
// not a state member but may belong to the script.
std::optional<json::object>* slot(SwitchState& s, std::string_view key) {
  if (key == "job") return &s.job;
  if (key == "fence") return &s.fence;
  if (key == "promotion") return &s.promotion;
  if (key == "hold") return &s.hold;
  if (key == "frozen") return &s.frozen;
  if (key == "rollback") return &s.rollback;
  return nullptr;
}

// Boost.JSON stores integers as signed or unsigned, so both kinds are accepted.
Result<std::int64_t> whole(const json::value& v, std::string_view key) {
  if (v.is_int64() && v.get_int64() >= 0) return v.get_int64();
  if (v.is_uint64()) return static_cast<std::int64_t>(v.get_uint64());
  return fail(std::string(key) + " must be a whole number, not negative");
}

std::string text(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

json::object SwitchState::toJson() const {
  json::object o;
  // The cast lets slot serve a const object; nothing is written through the pointer. Members
  // without a value are left out, so an untouched state gives an empty object.
  for (const char* key : kMembers)
    if (auto* s = slot(const_cast<SwitchState&>(*this), key); s && *s) o[key] = **s;
  return o;
}

// A staged job may hold any object, so a missing or non-string "phase" counts as not running.
bool SwitchState::running() const {
  if (!job) return false;
  const json::value* p = job->if_contains("phase");
  return p && p->is_string() && p->get_string() == "running";
}

Result<void> SwitchState::stage(const json::object& in) {
  // Edits go to a copy that replaces this object only after the whole body has passed, so an error
  // in the last member also discards the earlier ones.
  SwitchState next = *this;
  for (const auto& kv : in) {
    std::string_view key = kv.key();
    const json::value& v = kv.value();
    if (auto* s = slot(next, key)) {
      // An object replaces the held one entirely; its members are not merged.
      if (v.is_null()) s->reset();
      else if (v.is_object()) *s = v.get_object();
      else return fail(std::string(key) + " must be an object or null");
    } else if (key == "fail") {
      if (v.is_null()) {
        next.script.failKind.clear();
        next.script.failAt = -1;
        continue;
      }
      if (!v.is_object()) return fail("fail must be an object or null");
      const auto& f = v.get_object();
      next.script.failKind = text(f, "kind");
      // An empty kind stands for no failure, so it cannot be staged as one.
      if (next.script.failKind.empty()) return fail("fail.kind is required");
      next.script.failError = text(f, "error");
      if (next.script.failError.empty()) next.script.failError = "the step failed";
      // Without "at" the failure strikes step 0. A body of kind "rejoin" with at 2 is consumed by
      // takeFailure("rejoin", 2) and by no other step.
      next.script.failAt = 0;
      if (const json::value* at = f.if_contains("at")) {
        auto n = whole(*at, "fail.at");
        if (!n) return fail(n.error());
        next.script.failAt = static_cast<int>(*n);
      }
    } else if (key == "warn") {
      if (v.is_null()) {
        next.script.warnKind.clear();
        continue;
      }
      if (!v.is_object()) return fail("warn must be an object or null");
      next.script.warnKind = text(v.get_object(), "kind");
      next.script.warnText = text(v.get_object(), "text");
      if (next.script.warnKind.empty() || next.script.warnText.empty()) return fail("warn needs kind and text");
    } else if (key == "step_ms" || key == "maybe_lost" || key == "only_here") {
      auto n = whole(v, key);
      if (!n) return fail(n.error());
      if (key == "step_ms") next.script.stepMs = *n;
      if (key == "maybe_lost") next.script.maybeLost = *n;
      if (key == "only_here") next.script.onlyHere = *n;
    } else if (key == "role") {
      // Applied by the agent itself.
      if (!v.is_string() || (v.get_string() != "master" && v.get_string() != "replica" && v.get_string() != "standalone"))
        return fail("role must be master, replica or standalone");
    } else if (key == "saved_complete") {
      if (!v.is_bool()) return fail("saved_complete must be true or false");
      next.script.savedComplete = v.get_bool();
    } else {
      return fail("unknown member \"" + std::string(key) + "\"");
    }
  }
  *this = std::move(next);
  return {};
}

// Uses the member names that stage reads. A failure or warning already consumed is missing here,
// because taking it clears its kind.
json::object SwitchState::scriptJson() const {
  json::object o;
  o["step_ms"] = script.stepMs;
  if (!script.failKind.empty()) {
    json::object f;
    f["kind"] = script.failKind;
    f["at"] = script.failAt;
    f["error"] = script.failError;
    o["fail"] = std::move(f);
  }
  if (!script.warnKind.empty()) {
    json::object f;
    f["kind"] = script.warnKind;
    f["text"] = script.warnText;
    o["warn"] = std::move(f);
  }
  o["maybe_lost"] = script.maybeLost;
  o["only_here"] = script.onlyHere;
  o["saved_complete"] = script.savedComplete;
  return o;
}

// Kind and step must both match. A failure whose step is not reached stays armed for a later job
// of that kind.
std::optional<std::string> SwitchState::takeFailure(const std::string& kind, int step) {
  if (script.failKind != kind || script.failAt != step) return std::nullopt;
  script.failKind.clear();
  script.failAt = -1;
  return script.failError;
}

// kind must not be empty, since an empty warnKind means that nothing is staged.
std::optional<std::string> SwitchState::takeWarning(const std::string& kind) {
  if (script.warnKind != kind) return std::nullopt;
  script.warnKind.clear();
  return script.warnText;
}

}  // namespace qv::sim
