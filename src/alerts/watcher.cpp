/*
 * Compares each round of the fleet with what was known before and answers the resulting events.
 * observe() first deals with holds that have run out, then looks at servers, reported pairs and
 * missing pairs; one Subject per server or pair in subjects_ carries the memory between rounds.
 * Fact::see() decides when an observation counts as a change, and emit() whether its event goes
 * out or is only counted, to be summed up later by endHolds().
 */
#include "alerts/watcher.h"

#include <set>

#include "base/percent.h"

namespace qv::alerts {

namespace {

const char* kArrowPair = "Replication {master} \u2192 {replica}";

bool isProblem(const std::string& state) { return state == "warn" || state == "crit" || state == "down"; }

// crit is worst; anything else than the three known states is not compared.
int badness(const std::string& state) {
  if (state == "crit") return 2;
  if (state == "warn") return 1;
  return 0;
}

std::string segment(const std::string& s) { return percentEscape(s, isUnreserved); }

std::string pairKey(const std::string& a, const std::string& b) {
  // Sorted, so both directions of a pair share one subject and a role switch keeps its history:
  // db1 and db2 give the same key in either order. The prefix keeps pairs apart from servers.
  return a < b ? "p:" + a + "\n" + b : "p:" + b + "\n" + a;
}

msg::M pairMsg(const std::string& tail, const std::string& master, const std::string& replica) {
  return msg::make(std::string(kArrowPair) + tail, "master", master, "replica", replica);
}

}  // namespace

std::string serverLink(const std::string& name) { return "/s/" + segment(name) + "/"; }

std::string pairLink(const fleet::Pair& p, const std::vector<ServerSeen>& servers) {
  auto answers = [&](const std::string& name) {
    for (const auto& s : servers)
      if (s.name == name) return s.reachable;
    return false;
  };
  // The page is opened on a server that answers, the replica first; if neither does, on the one
  // that reported the pair.
  std::string on = answers(p.Replica) ? p.Replica : answers(p.Master) ? p.Master : p.ReportedBy;
  if (on.empty()) return std::string();
  return serverLink(on) + "#/pair/" + segment(p.Master) + "/" + segment(p.Replica);
}

// Takes obs as the new stable value after needed rounds in a row. With stable ok and needed 2, the
// rounds warn, ok, warn, warn change it only at the fourth, because the ok clears the count. A
// different value starts again at 1, and with needed 1 the first sight is enough.
bool Watcher::Fact::see(const std::string& obs, int needed) {
  if (obs == stable) {
    candidate.clear();
    seen = 0;
    return false;
  }
  if (obs == candidate) {
    ++seen;
  } else {
    candidate = obs;
    seen = 1;
  }
  if (seen < needed) return false;
  stable = obs;
  candidate.clear();
  seen = 0;
  return true;
}

void Watcher::emit(Subject& s, Event e, std::int64_t now, std::vector<Event>& out) {
  // During a hold the event itself is dropped; only the count is kept.
  if (s.holdUntil != 0 && now < s.holdUntil) {
    ++s.held;
    return;
  }
  while (!s.sent.empty() && s.sent.front() <= now - d_.windowMs) s.sent.pop_front();
  if (static_cast<int>(s.sent.size()) >= d_.burst) {
    // With a burst of 3, the fourth event inside one window starts the hold. It is not sent
    // itself, so held starts at 1.
    s.holdUntil = now + d_.windowMs;
    s.held = 1;
    return;
  }
  s.sent.push_back(now);
  out.push_back(std::move(e));
}

Event Watcher::pairEvent(const Subject& s, std::string kind, std::int64_t now, msg::M m) const {
  Event e = makeEvent(std::move(kind), now, std::move(m));
  // Names and link come from the subject, so watchPair() must refresh them before it builds an
  // event.
  e.master = s.master;
  e.replica = s.replica;
  e.link = s.link;
  return e;
}

// A subject whose hold has run out sends one summary of what it held and
// stays held for another window; a window without changes ends the hold.
void Watcher::endHolds(std::int64_t now, std::vector<Event>& out) {
  for (auto& [key, s] : subjects_) {
    if (s.holdUntil == 0 || now < s.holdUntil) continue;
    if (s.held == 0) {
      s.holdUntil = 0;
      continue;
    }
    // see() goes on during a hold, so this is the state confirmed up to the previous round, not
    // that of the last event sent.
    const std::string& st = s.state.stable;
    json::value n = s.held;
    Event e;
    if (!s.isPair) {
      std::string tail = st == "down" ? "; it does not answer now" : "; it answers now";
      msg::M m = msg::make("{server} changed {n} time in 5 minutes" + tail, "server", s.server, "n", n);
      m.Other = "{server} changed {n} times in 5 minutes" + tail;
      e = makeEvent(kFlapping, now, std::move(m));
      e.server = s.server;
      e.link = s.link;
    } else {
      std::string tail = s.gone            ? "; it is no longer reported"
                         : st == "crit"    ? "; it is broken now"
                         : st == "warn"    ? "; it has a warning now"
                                           : "; it is healthy now";
      msg::M m = msg::make(std::string(kArrowPair) + " changed {n} time in 5 minutes" + tail, "master", s.master,
                           "replica", s.replica, "n", n);
      m.Other = std::string(kArrowPair) + " changed {n} times in 5 minutes" + tail;
      e = pairEvent(s, kFlapping, now, std::move(m));
    }
    e.state = s.gone ? "gone" : st;
    // Follows what the summary just said: after a broken state a later recovery is reported, after
    // a healthy one it is not.
    s.alerted = !s.gone && isProblem(st);
    s.sent.clear();
    s.sent.push_back(now);
    s.holdUntil = now + d_.windowMs;
    s.held = 0;
    out.push_back(std::move(e));
  }
}

void Watcher::watchServer(const ServerSeen& sv, std::int64_t now, std::vector<Event>& out) {
  auto [it, fresh] = subjects_.try_emplace("s:" + sv.name);
  Subject& s = it->second;
  if (fresh) {
    s.server = sv.name;
    s.link = serverLink(sv.name);
    // Starting from up makes a server that is down at first sight alert at once, while one that
    // answers stays quiet.
    s.state.stable = "up";
  }
  std::string obs = sv.reachable ? "up" : "down";
  // Down counts in its first round; up must last for confirmRounds, so a brief answer does not
  // report a recovery.
  if (!s.state.see(obs, obs == "down" ? 1 : d_.confirmRounds)) return;
  if (obs == "down") {
    Event e = makeEvent(kServerDown, now, msg::make("{server} stopped answering", "server", sv.name));
    e.server = sv.name;
    e.state = "down";
    e.detail = sv.error;
    e.link = s.link;
    s.alerted = true;
    emit(s, std::move(e), now, out);
  } else if (s.alerted) {
    Event e = makeEvent(kServerUp, now, msg::make("{server} answers again", "server", sv.name));
    e.server = sv.name;
    e.state = "up";
    e.link = s.link;
    s.alerted = false;
    emit(s, std::move(e), now, out);
  }
}

void Watcher::watchPair(const fleet::Pair& p, const Round& r, std::int64_t now, std::vector<Event>& out) {
  auto [it, fresh] = subjects_.try_emplace(pairKey(p.Master, p.Replica));
  Subject& s = it->second;
  if (fresh || s.gone) {
    // A pair seen for the first time (or again after it vanished) starts
    // from a healthy baseline: one that is already broken alerts.
    s.isPair = true;
    s.state = Fact{"ok", "", 0};
    // The present master is the baseline, so first sight is no role change, while errant
    // transactions already there are reported once confirmed. The sent times and any hold are
    // kept, so a pair that comes and goes is still limited.
    s.roles = Fact{p.Master, "", 0};
    s.errant = Fact{"0", "", 0};
    s.gone = false;
    s.alerted = false;
  }
  s.master = p.Master;
  s.replica = p.Replica;
  s.link = pairLink(p, r.servers);
  s.missing = 0;

  if (p.State == "ok" || p.State == "warn" || p.State == "crit") {
    // Copied first, since see() overwrites stable.
    std::string before = s.state.stable;
    if (s.state.see(p.State, p.State == "crit" ? 1 : d_.confirmRounds)) {
      // Easing from crit to warn sends nothing, but alerted stays set, so a later ok is still
      // reported.
      if (badness(p.State) > badness(before)) {
        Event e = pairEvent(s, kPairWorse, now,
                            pairMsg(p.State == "crit" ? " is broken" : " has a warning", p.Master, p.Replica));
        e.state = p.State;
        // The agent's finished English text; its record only when that is missing.
        e.detail = p.Verdict;
        if (e.detail.empty() && p.VerdictMsg)
          if (auto m = msg::fromJson(*p.VerdictMsg)) e.detail = m->String();
        if (!p.LastError.empty()) e.detail += (e.detail.empty() ? "" : ": ") + p.LastError;
        s.alerted = true;
        emit(s, std::move(e), now, out);
      } else if (p.State == "ok" && s.alerted) {
        Event e = pairEvent(s, kPairRecovered, now, pairMsg(" is healthy again", p.Master, p.Replica));
        e.state = "ok";
        s.alerted = false;
        emit(s, std::move(e), now, out);
      }
    }
  } else {
    // "unknown" says nothing either way; it only breaks a run of rounds.
    s.state.candidate.clear();
    s.state.seen = 0;
  }

  if (s.roles.see(p.Master, d_.confirmRounds)) {
    msg::M m = msg::make("Roles changed: {master} is now the source and {replica} the copy", "master", p.Master,
                         "replica", p.Replica);
    Event e = pairEvent(s, kRolesChanged, now, std::move(m));
    e.state = p.State;
    emit(s, std::move(e), now, out);
  }

  // see() stands first so that a return to 0 is recorded too and the next errant write can alert
  // again. A count going from 2 to 5 is still "1" here and sends nothing.
  if (s.errant.see(p.ErrantCount > 0 ? "1" : "0", d_.confirmRounds) && p.ErrantCount > 0) {
    json::value n = p.ErrantCount;
    msg::M m = msg::make("{n} errant transaction on the replica {replica} of {master}", "n", n, "replica",
                         p.Replica, "master", p.Master);
    m.Other = "{n} errant transactions on the replica {replica} of {master}";
    Event e = pairEvent(s, kErrantWrites, now, std::move(m));
    e.state = p.State;
    emit(s, std::move(e), now, out);
  }
}

void Watcher::watchMissingPairs(const Round& r, const std::map<std::string, bool>& present, std::int64_t now,
                                std::vector<Event>& out) {
  auto silent = [&](const std::string& name) {
    for (const auto& sv : r.servers)
      if (sv.name == name) return !sv.reachable;
    return false;
  };
  for (auto& [key, s] : subjects_) {
    if (!s.isPair || s.gone || present.count(key)) continue;
    // A pair whose own server did not answer is not gone: that server's
    // own event says what happened.
    if (silent(s.master) || silent(s.replica)) {
      // The count starts again: rounds without the pair must follow one another with neither
      // server silent.
      s.missing = 0;
      continue;
    }
    if (++s.missing < d_.confirmRounds) continue;
    // The subject stays in the map: gone keeps the event from repeating and lets watchPair() begin
    // afresh if the pair returns.
    s.gone = true;
    s.alerted = false;
    Event e = pairEvent(s, kPairVanished, now, pairMsg(" is no longer reported", s.master, s.replica));
    e.state = "gone";
    emit(s, std::move(e), now, out);
  }
}

std::vector<Event> Watcher::observe(const Round& r, std::int64_t nowMs) {
  std::vector<Event> out;
  // Comes first: past its end a hold no longer stops emit(), and a new event would go out ahead of
  // the summary.
  endHolds(nowMs, out);

  std::set<std::string> stored;
  for (const auto& sv : r.servers) {
    stored.insert("s:" + sv.name);
    watchServer(sv, nowMs, out);
  }
  // A server taken off the console is forgotten with its history.
  std::erase_if(subjects_, [&](const auto& kv) { return kv.first.starts_with("s:") && !stored.count(kv.first); });

  std::map<std::string, bool> present;
  for (const auto& p : r.fleet.Pairs) {
    std::string key = pairKey(p.Master, p.Replica);
    // During a switch two agents may report both directions: the worst
    // (listed first) speaks for the pair.
    if (!present.emplace(key, true).second) continue;
    watchPair(p, r, nowMs, out);
  }
  watchMissingPairs(r, present, nowMs, out);
  return out;
}

}  // namespace qv::alerts
