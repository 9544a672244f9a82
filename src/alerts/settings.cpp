/*
 * Holds the alert settings and checks changes to them. A change arrives as JSON in
 * applySettings(), which works on a copy and sends the command and webhook through checkCommand()
 * and checkWebhook(), so a refused change leaves the base as it was. loadSettings() puts a stored
 * file through the same path over the defaults, apart from the command, and saveSettings() writes
 * what settingsToJson() gives.
 */
#include "alerts/settings.h"

#include <arpa/inet.h>
#include <unistd.h>
#include <sys/stat.h>

#include <boost/url/parse.hpp>

#include "alerts/event.h"
#include "base/files.h"

namespace qv::alerts {

Settings::Settings() {
  for (const char* k : kAllKinds) kinds[k] = true;
}

bool Settings::enabled(const std::string& kind) const {
  auto it = kinds.find(kind);
  return it == kinds.end() || it->second;  // test events and kinds newer than the file go out
}

json::object settingsToJson(const Settings& s) {
  json::object o;
  o["interval_s"] = s.intervalS;
  json::object k;
  for (const char* kind : kAllKinds) k[kind] = s.enabled(kind);
  o["kinds"] = std::move(k);
  o["command"] = s.command;
  o["webhook"] = s.webhook;
  return o;
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr a{};
  // The first byte decides: 127 in front makes it loopback whatever follows. inet_pton takes four
  // decimal parts only, so a short form such as 127.1 does not count as loopback here.
  if (::inet_pton(AF_INET, host.c_str(), &a) == 1) return (ntohl(a.s_addr) >> 24) == 127;
  return false;
}

Error checkCommand(const std::string& path) {
  if (path.empty()) return Error();
  if (path.size() > 4096) return Error::make("The command is too long.");
  // The length 3 is given because the list starts with a NUL, at which a plain C string would end.
  if (path.find_first_of(std::string("\0\n\r", 3)) != std::string::npos)
    return Error::make("The command must be one line.");
  if (path[0] != '/') return Error::make("The command must be the full path of a program, starting with /.");
  // access() alone would also pass a directory, whose execute bit means search; hence the test for
  // a regular file. stat follows symbolic links, so a link to a program is accepted.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
    return Error::make("The command " + path + " is not a program this console can run.");
  return Error();
}

namespace {

// The host as written between "//" and the path, without user or port.
// Compared with the parser's reading, so that a host the parser reads
// differently (some versions take "127.0.0.1.example.com" as 127.0.0.1) is
// refused instead of trusted.
std::string writtenHost(const std::string& url) {
  // For //user@host:8443/x the part before the path is user@host:8443, then host:8443 after the
  // last @, then host. An IPv6 host keeps its brackets, because its colons do not begin a port;
  // without a closing bracket the result is empty and checkWebhook() refuses the address.
  auto start = url.find("//");
  if (start == std::string::npos) return std::string();
  start += 2;
  auto end = url.find_first_of("/?#", start);
  std::string auth = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (auto at = auth.rfind('@'); at != std::string::npos) auth = auth.substr(at + 1);
  if (!auth.empty() && auth[0] == '[') return auth.substr(0, auth.find(']') + 1);
  return auth.substr(0, auth.find(':'));
}

}  // namespace

Error checkWebhook(const std::string& url) {
  if (url.empty()) return Error();
  if (url.size() > 2048) return Error::make("The webhook address is too long.");
  auto u = boost::urls::parse_uri(url);
  if (!u) return Error::make("The webhook is not a web address.");
  std::string scheme(u->scheme());
  std::string host(u->encoded_host());
  if (scheme != "https" && scheme != "http") return Error::make("The webhook must be an https address.");
  if (host.empty()) return Error::make("The webhook address has no host.");
  // Has to come before the loopback test, which allows plain http on the strength of this same
  // host.
  if (host != writtenHost(url)) return Error::make("The webhook address has a host this console cannot read.");
  if (scheme == "http" && !isLoopbackHost(host))
    return Error::make("The webhook must be an https address; plain http is allowed only to this computer.");
  // port_number() gives 0 also for a port that does not fit 16 bits, such as 70000.
  if (u->has_port() && (u->port_number() == 0)) return Error::make("The webhook address has a bad port.");
  return Error();
}

std::string redactUrl(const std::string& url) {
  auto u = boost::urls::parse_uri(url);
  if (!u) return "(bad address)";
  std::string out = std::string(u->scheme()) + "://" + std::string(u->encoded_host_and_port());
  return out;
}

Result<Settings> applySettings(const Settings& base, const json::value& v) {
  if (!v.is_object()) return fail("The settings must be a JSON object.");
  Settings s = base;
  for (const auto& kv : v.get_object()) {
    std::string key(kv.key());
    const json::value& m = kv.value();
    if (key == "interval_s") {
      if (!m.is_int64() || m.get_int64() < kMinIntervalS || m.get_int64() > kMaxIntervalS)
        return fail("The interval must be a whole number of seconds from 10 to 600.");
      s.intervalS = static_cast<int>(m.get_int64());
    } else if (key == "kinds") {
      if (!m.is_object()) return fail("kinds must be an object of event kinds, each true or false.");
      for (const auto& k : m.get_object()) {
        std::string kind(k.key());
        // The Settings constructor fills the map from kAllKinds, so a name that is not in it is
        // unknown. Kinds the change does not mention keep their value.
        if (!s.kinds.count(kind)) return fail("Unknown kind of event: " + kind + ".");
        if (!k.value().is_bool()) return fail("The kind " + kind + " must be true or false.");
        s.kinds[kind] = k.value().get_bool();
      }
    } else if (key == "command" || key == "webhook") {
      if (!m.is_string()) return fail("The " + key + " must be text.");
      std::string text(m.get_string());
      // An empty text passes both checks and switches the command or webhook off.
      Error e = key == "command" ? checkCommand(text) : checkWebhook(text);
      if (e) return fail(e);
      (key == "command" ? s.command : s.webhook) = text;
    } else {
      return fail("Unknown setting: " + key + ".");
    }
  }
  return s;
}

Result<Settings> loadSettings(const std::string& path) {
  auto text = readFile(path);
  if (!text) {
    if (text.error().is(ErrKind::NotFound)) return Settings();
    return fail(text.error());
  }
  auto v = jsonParse(*text);
  if (!v) return fail(Error::wrap("alert settings " + path, v.error()));
  // Values were checked when they were stored, except that a program may
  // have gone since: that shows when it runs, not here.
  Settings s;
  if (v->is_object()) {
    json::object o = v->get_object();
    json::object rest = o;
    // Left in, the command would go through checkCommand(), and a program that has gone would make
    // the whole load fail.
    rest.erase("command");
    auto applied = applySettings(s, rest);
    if (!applied) return fail(Error::wrap("alert settings " + path, applied.error()));
    s = *applied;
    if (auto c = jsonString(o, "command")) s.command = *c;
  } else {
    return fail("alert settings " + path + ": not an object");
  }
  return s;
}

Error saveSettings(const std::string& path, const Settings& s) {
  // Readable and writable by the owner only, since the webhook address may carry a secret.
  return writeFileAtomic(path, jsonEncode(settingsToJson(s)) + "\n", 0600);
}

}  // namespace qv::alerts
