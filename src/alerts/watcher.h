// The fleet watcher: given one round's fleet view and the time, it answers
// the events to send. It holds no I/O: the console feeds it on a timer, and
// the damping (confirmation over rounds, flapping limits) lives inside, so
// the rules can be driven by a table on a fake clock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "alerts/event.h"
#include "fleet/fleet.h"

namespace qv::alerts {

// One stored server as a round saw it.
struct ServerSeen {
  std::string name;
  bool reachable = false;
  std::string error;  // the short error when it did not answer
};

// What one round of the overview gave.
struct Round {
  std::vector<ServerSeen> servers;
  fleet::View fleet;
};

struct Damping {
  // Rounds in a row a change must be seen before it alerts; a broken pair
  // and a server that stopped answering alert on their first round.
  int confirmRounds = 2;
  // The flapping window: a subject that already sent burst alerts within it
  // holds further changes until the window has passed, then sends one summary.
  std::int64_t windowMs = 5 * 60 * 1000;
  int burst = 4;
};

class Watcher {
 public:
  explicit Watcher(Damping d = {}) : d_(d) {}

  // Compares the round with what earlier rounds confirmed and answers the
  // events, oldest first. nowMs is the round's time.
  std::vector<Event> observe(const Round& r, std::int64_t nowMs);

 private:
  // One fact about a subject (a state, a role, errant writes), confirmed
  // only after it has been seen in enough rounds in a row.
  struct Fact {
    std::string stable;
    std::string candidate;
    int seen = 0;
    // Answers true when the observation is now confirmed as a change.
    bool see(const std::string& obs, int needed);
  };
  struct Subject {
    // Damping state.
    std::deque<std::int64_t> sent;  // times of alerts sent within the window
    std::int64_t holdUntil = 0;     // held while now < holdUntil
    int held = 0;                   // changes held in this window
    bool alerted = false;           // a problem was reported and not yet cleared
    // What it is, for links and summaries.
    bool isPair = false;
    std::string server, master, replica, link;
    // Pair facts; a server uses only state ("up", "down").
    Fact state, roles, errant;
    int missing = 0;  // rounds in a row a pair was absent from every report
    bool gone = false;
  };

  void emit(Subject& s, Event e, std::int64_t now, std::vector<Event>& out);
  void endHolds(std::int64_t now, std::vector<Event>& out);
  void watchServer(const ServerSeen& sv, std::int64_t now, std::vector<Event>& out);
  void watchPair(const fleet::Pair& p, const Round& r, std::int64_t now, std::vector<Event>& out);
  void watchMissingPairs(const Round& r, const std::map<std::string, bool>& present, std::int64_t now,
                         std::vector<Event>& out);
  Event pairEvent(const Subject& s, std::string kind, std::int64_t now, msg::M m) const;

  Damping d_;
  std::map<std::string, Subject> subjects_;  // "s:" + server name, "p:" + the two names in order
};

// The dashboard link of a pair: on its replica when that is a stored server
// that answers, else on its master when that answers, else on the reporter.
std::string pairLink(const fleet::Pair& p, const std::vector<ServerSeen>& servers);
std::string serverLink(const std::string& name);

}  // namespace qv::alerts
