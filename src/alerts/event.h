// One event of the fleet watcher: what happened, to which server or pair,
// the English text and the message record the pages translate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "msg/msg.h"

namespace qv::alerts {

// The kinds of event, as they appear on the wire and in settings.
inline constexpr const char* kServerDown = "server_down";
inline constexpr const char* kServerUp = "server_up";
inline constexpr const char* kPairWorse = "pair_worse";
inline constexpr const char* kPairRecovered = "pair_recovered";
inline constexpr const char* kPairVanished = "pair_vanished";
inline constexpr const char* kErrantWrites = "errant_writes";
inline constexpr const char* kRolesChanged = "roles_changed";
inline constexpr const char* kFlapping = "flapping";
inline constexpr const char* kTest = "test";

// Every kind an administrator can switch on or off, in display order.
inline constexpr const char* kAllKinds[] = {kServerDown,  kServerUp,     kPairWorse, kPairRecovered,
                                            kPairVanished, kErrantWrites, kRolesChanged, kFlapping};

struct Event {
  std::int64_t seq = 0;  // given by the event log; 0 until logged
  std::int64_t at = 0;   // milliseconds since the Unix epoch
  std::string kind;
  std::string server;           // the server it is about (server events)
  std::string master, replica;  // the pair it is about (pair events)
  std::string state;            // "down", "up", "ok", "warn", "crit", "gone", ...
  msg::M msg;                   // what happened, for translation
  std::string text;             // msg in English
  std::string detail;           // the agent's own words (verdict, error), plain text
  std::string link;             // the dashboard to open, "/s/..." on the console

  // The subject as one line: "db1" or "db1 → db2".
  std::string subject() const;
};

json::object eventToJson(const Event& e);
// Reads an event as eventToJson writes it; errors name the member at fault.
Result<Event> eventFromJson(const json::value& v);

// Builds an event of a kind from a message record (text rendered from it).
Event makeEvent(std::string kind, std::int64_t at, msg::M m);

}  // namespace qv::alerts
