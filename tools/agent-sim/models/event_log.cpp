/*
 * Keeps the agent's messages in memory and hands them out as JSON. An added event is either one of
 * a few known kinds, whose texts are filled in here, or free text from the caller; both go through
 * the same checks and the same builder. Ids come from one counter that only goes up. Events are
 * stored in the order they were added and listed from the end, while those marked open are also
 * copied to a second list.
 */
#include "models/event_log.h"

#include <boost/json.hpp>

#include "models/page_text.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

// A member of the wrong type counts as missing and gives the default, not an error.
std::string textOr(const json::object& o, std::string_view key, std::string dflt) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : dflt;
}

// A number written with a fraction, such as 3.0, is held as a double and so gives the default.
std::int64_t intOr(const json::object& o, std::string_view key, std::int64_t dflt) {
  const json::value* v = o.if_contains(key);
  if (v && v->is_int64()) return v->get_int64();
  if (v && v->is_uint64()) return static_cast<std::int64_t>(v->get_uint64());
  return dflt;
}

json::object event(std::int64_t id, const std::string& level, const std::string& state, json::value title,
                   json::value detail, std::int64_t ts) {
  json::object e;
  e["id"] = id;
  e["level"] = level;
  e["state"] = state;
  // The English text has to be taken before the move on the next line empties the record. A plain
  // string title gets no "title_msg".
  e["title"] = englishOf(title);
  if (title.is_object()) e["title_msg"] = std::move(title);
  e["detail"] = englishOf(detail);
  if (detail.is_object()) e["detail_msg"] = std::move(detail);
  e["ts"] = ts;
  return e;
}

}  // namespace

EventLog::EventLog(std::int64_t startedMs, const std::string& version) {
  // Takes id 1, so the first event added later gets 2.
  events_.push_back(event(nextId_++, "info", "resolved", pageMsg("Agent started"),
                          pageMsg("Version {version}", {{"version", version}}), startedMs));
}

// The limit applies to "events" alone; the open ones are listed in full, oldest first.
json::object EventLog::list(std::size_t limit) const {
  json::array ev;
  for (auto it = events_.rbegin(); it != events_.rend() && ev.size() < limit; ++it) ev.push_back(*it);
  json::array op;
  for (const auto& o : open_) op.push_back(o);
  json::object out;
  out["events"] = std::move(ev);
  out["open"] = std::move(op);
  return out;
}

Result<json::object> EventLog::add(const json::object& body, std::int64_t nowMs) {
  std::string kind = textOr(body, "kind", "");
  std::string replica = textOr(body, "replica", "db2"), master = textOr(body, "master", "db1");
  std::int64_t n = intOr(body, "n", 1);
  std::int64_t count = intOr(body, "count", 1);
  // The checks in this method all come before the first change, so a refused body leaves the log
  // and the counter as they were.
  if (count < 1 || count > 1000) return fail("bad request: count must be between 1 and 1000");
  std::string level = "info", state = "resolved";
  json::value title, detail;
  if (kind == "behind") {
    level = "warn";
    state = "ongoing";
    title = pagePlural("{replica} fell {n} transaction behind", "{replica} fell {n} transactions behind", n,
                       {{"replica", replica}});
    detail = pageMsg("{replica} applies changes more slowly than {master} writes them.",
                     {{"replica", replica}, {"master", master}});
  } else if (kind == "stopped") {
    level = "crit";
    state = "ongoing";
    title = pageMsg("Replication stopped on {replica}: error {code}", {{"replica", replica}, {"code", intOr(body, "code", 1062)}});
    detail = pageMsg("The replica keeps its data; nothing new arrives until the error is dealt with.");
  } else if (kind == "resumed") {
    title = pageMsg("Replication on {replica} is running again", {{"replica", replica}});
    detail = pagePlural("It was stopped for {n} minute.", "It was stopped for {n} minutes.", n);
  } else if (kind == "started") {
    title = pageMsg("Agent started");
    detail = pageMsg("Version {version}", {{"version", textOr(body, "version", "1.4.0")}});
  } else if (kind.empty()) {
    const json::value* tm = body.if_contains("title_msg");
    const json::value* dm = body.if_contains("detail_msg");
    if (tm && !(tm->is_object() && tm->get_object().contains("tpl"))) return fail("bad request: title_msg needs \"tpl\"");
    if (dm && !(dm->is_object() && dm->get_object().contains("tpl"))) return fail("bad request: detail_msg needs \"tpl\"");
    title = tm ? *tm : json::value(textOr(body, "title", ""));
    detail = dm ? *dm : json::value(textOr(body, "detail", ""));
    // Covers a title left out, an empty one and a record whose English text is empty.
    if (englishOf(title).empty()) return fail("bad request: an event needs a kind, a title or a title_msg");
  } else {
    return fail("bad request: unknown kind \"" + kind + "\"");
  }
  // What the kind chose is only a default; the body may override both. The level must be one of
  // three words, the state is taken as it is.
  level = textOr(body, "level", level);
  state = textOr(body, "state", state);
  if (level != "info" && level != "warn" && level != "crit") return fail("bad request: level is info, warn or crit");
  std::int64_t ago = intOr(body, "ago_s", 0);
  if (ago < 0 || ago > 10LL * 366 * 86400) return fail("bad request: ago_s must be between 0 and ten years");
  // An earlier time changes only "ts". The event still goes to the end of the log, so list() shows
  // it before events added earlier.
  std::int64_t ts = nowMs - ago * 1000;
  bool open = body.contains("open") && body.at("open").is_bool() && body.at("open").get_bool();
  std::int64_t first = nextId_;
  for (std::int64_t i = 0; i < count; ++i) {
    json::object e = event(nextId_++, level, state, title, detail, ts);
    // Only the first of several copies is open: a count of 5 adds five events and one open
    // problem. It stays open until clear(); a later "resumed" event does not remove it.
    if (open && i == 0) open_.push_back(e);
    events_.push_back(std::move(e));
  }
  json::object out;
  out["first_id"] = first;
  // The ids of one call are consecutive: a count of 3 starting at 2 gives first_id 2 and last_id
  // 4.
  out["last_id"] = nextId_ - 1;
  return out;
}

// The counter is kept, so ids are not used again after clearing.
void EventLog::clear() {
  events_.clear();
  open_.clear();
}

}  // namespace qv::sim
