/*
 * Keeps the recent events in memory with their numbers and the mark of the last one seen, and
 * saves them as one JSON document. open() reads the file back or begins empty. append() and
 * markSeen() change memory only, so a change reaches the disk with the next save(). mu_ guards the
 * events and counters, saveMu_ the writing.
 */
#include "alerts/event_log.h"

#include <cstdio>

#include "base/files.h"

namespace qv::alerts {

Result<EventLogFile> eventLogFromJson(std::string_view text) {
  auto v = jsonParse(text);
  if (!v) return fail(Error::wrap("event log", v.error()));
  if (!v->is_object()) return fail("event log: not an object");
  const auto& o = v->get_object();
  EventLogFile f;
  auto intOf = [&](const char* key, std::int64_t& out) -> Error {
    const json::value* m = o.if_contains(key);
    if (!m) return Error();
    if (!m->is_int64() || m->get_int64() < 0)
      return Error::make(std::string("event log: ") + key + " must be a whole number");
    out = m->get_int64();
    return Error();
  };
  if (Error e = intOf("seen", f.seen)) return fail(e);
  if (Error e = intOf("next", f.next)) return fail(e);
  const json::value* evs = o.if_contains("events");
  if (!evs || !evs->is_array()) return fail("event log: events must be a list");
  std::int64_t last = 0;
  for (std::size_t i = 0; i < evs->get_array().size(); ++i) {
    auto e = eventFromJson(evs->get_array()[i]);
    if (!e) return fail(Error::wrap("event log: events[" + std::to_string(i) + "]", e.error()));
    // Numbers must rise strictly and start at 1 or more; gaps are allowed.
    if (e->seq <= last) return fail("event log: events[" + std::to_string(i) + "] is out of order");
    last = e->seq;
    f.events.push_back(std::move(*e));
  }
  // A next that is too low would give a number out twice: with a last event 7 and next 6 it
  // becomes 8.
  if (f.next <= last) f.next = last + 1;
  return f;
}

std::unique_ptr<EventLog> EventLog::open(std::string path, Logger log, EventLogLimits lim) {
  std::unique_ptr<EventLog> owned(new EventLog(std::move(path), std::move(log), lim));
  EventLog& l = *owned;
  auto text = readFile(l.path_);
  if (!text) {
    if (!text.error().is(ErrKind::NotFound)) l.log_.warn("event log unreadable", {{"path", l.path_}, {"err", text.error()}});
    return owned;
  }
  auto f = eventLogFromJson(*text);
  if (!f) {
    // Kept for whoever wants to look at it; the console goes on with a new log.
    std::string aside = l.path_ + ".bad";
    std::rename(l.path_.c_str(), aside.c_str());
    l.log_.warn("event log damaged, kept aside", {{"path", aside}, {"err", f.error()}});
    return owned;
  }
  l.events_ = std::move(f->events);
  l.seen_ = f->seen;
  l.next_ = f->next;
  return owned;
}

std::vector<Event> EventLog::append(std::vector<Event> events, std::int64_t nowMs) {
  std::lock_guard lk(mu_);
  for (auto& e : events) {
    e.seq = next_++;
    events_.push_back(e);
  }
  std::size_t drop = 0;
  // Trims from the oldest end and stops at the first event within both limits: with a limit of
  // 1000, 998 kept and 5 new ones make 1003, so at least 3 go.
  while (drop < events_.size() &&
         (events_.size() - drop > lim_.maxEvents || events_[drop].at < nowMs - lim_.maxAgeMs))
    ++drop;
  events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(drop));
  return events;
}

void EventLog::markSeen(std::int64_t seq) {
  std::lock_guard lk(mu_);
  std::int64_t last = next_ - 1;
  // The mark goes neither back nor past the last number: with last 10 and seen 4, a seq of 99
  // gives 10 and a seq of 2 leaves 4.
  seen_ = std::max(seen_, std::min(seq, last));
}

std::string EventLog::encodeLocked() const {
  json::object o;
  o["next"] = next_;
  o["seen"] = seen_;
  json::array a;
  a.reserve(events_.size());
  for (const auto& e : events_) a.push_back(eventToJson(e));
  o["events"] = std::move(a);
  return jsonEncode(o) + "\n";
}

Error EventLog::save() {
  // Taken before encoding, so an older text cannot be written over a newer one. mu_ is held only
  // while encoding, so a slow disk does not hold up append().
  std::lock_guard w(saveMu_);
  std::string text;
  {
    std::lock_guard lk(mu_);
    text = encodeLocked();
  }
  return writeFileAtomic(path_, text, 0600);
}

EventLog::Snapshot EventLog::snapshot() const {
  std::lock_guard lk(mu_);
  Snapshot s;
  s.events = events_;
  s.seen = seen_;
  for (const auto& e : events_)
    if (e.seq > seen_) ++s.unseen;
  return s;
}

}  // namespace qv::alerts
