// The administrator's alert settings, kept in the state directory: which
// kinds of event go out, how often the fleet is asked, the command and the
// webhook. A change is checked whole before anything is kept.
#pragma once

#include <map>
#include <string>

#include "base/json.h"

namespace qv::alerts {

inline constexpr int kMinIntervalS = 10;
inline constexpr int kMaxIntervalS = 600;
inline constexpr int kDefaultIntervalS = 30;

struct Settings {
  int intervalS = kDefaultIntervalS;
  std::map<std::string, bool> kinds;  // every kind of kAllKinds; true when on
  std::string command;                // absolute path of a program; empty for none
  std::string webhook;                // https address (http only to loopback); empty for none

  Settings();
  bool enabled(const std::string& kind) const;
};

json::object settingsToJson(const Settings& s);
// base with the members of v applied: "interval_s", "kinds" (an object of
// kind -> true/false), "command", "webhook". Unknown members and bad values
// fail with a sentence for the administrator; nothing is applied then.
Result<Settings> applySettings(const Settings& base, const json::value& v);

// A missing file gives the defaults.
Result<Settings> loadSettings(const std::string& path);
Error saveSettings(const std::string& path, const Settings& s);

// Errors say what is wrong with the value, for a 400 reply.
Error checkCommand(const std::string& path);
Error checkWebhook(const std::string& url);
// The webhook address as it may appear in the log: scheme, host and port
// only; user, password, path and query may carry secrets.
std::string redactUrl(const std::string& url);
// Whether a host names this machine's loopback (localhost, 127.0.0.0/8, ::1).
bool isLoopbackHost(const std::string& host);

}  // namespace qv::alerts
