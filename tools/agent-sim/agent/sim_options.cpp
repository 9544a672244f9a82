/*
 * Turns the command line and an optional JSON file into one SimOptions, answering bad input with
 * an error result. parseOptions starts from the struct's defaults, lets applyConfigFile write over
 * them, then lets the flags write over that. The combined result goes through check once, at the
 * end, so a value that is missing or unusable in the file can still be put right by a flag.
 */
#include "agent/sim_options.h"

#include <boost/asio/ip/address.hpp>
#include <boost/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "protocol/pair_wire.h"

namespace qv::sim {

namespace {

// The limit of five characters keeps v at 99999 or less, so it cannot overflow before the range
// test. "65536" passes the loop and fails that test; an empty text, a sign or a space is refused,
// and "0" is accepted.
Result<std::uint16_t> portOf(std::string_view what, std::string_view text) {
  if (text.empty() || text.size() > 5) return fail(std::string(what) + ": bad port " + std::string(text));
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fail(std::string(what) + ": bad port " + std::string(text));
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 65535) return fail(std::string(what) + ": bad port " + std::string(text));
  return static_cast<std::uint16_t>(v);
}

Result<void> check(const SimOptions& o) {
  if (o.stateDir.empty()) return fail("--state is required");
  if (!validPeerName(o.name)) return fail("--name: not a usable name");
  boost::system::error_code ec;
  auto a = boost::asio::ip::make_address(o.addr, ec);
  if (ec || !a.is_v4() || !a.is_loopback()) return fail("--addr must be a loopback IPv4 address, got " + o.addr);
  return {};
}

}  // namespace

// Members are written to o as they are met, so after an error o keeps those already applied;
// parseOptions then drops the whole object. The idle close time has no member here, only a flag.
Result<void> applyConfigFile(SimOptions& o, const std::string& text) {
  auto v = jsonParse(text);
  if (!v || !v->is_object()) return fail("config: not a JSON object");
  for (const auto& kv : v->get_object()) {
    std::string_view k = kv.key();
    const auto& val = kv.value();
    auto text = [&](std::string& out) -> Result<void> {
      if (!val.is_string()) return fail("config: \"" + std::string(k) + "\" must be a string");
      out = std::string(val.get_string());
      return {};
    };
    auto port = [&](std::uint16_t& out) -> Result<void> {
      // is_int64 refuses 80.0 and "80" as well. The range test must come before the cast, which
      // would turn 65537 into 1.
      if (!val.is_int64() || val.get_int64() < 0 || val.get_int64() > 65535)
        return fail("config: \"" + std::string(k) + "\" must be a port number");
      out = static_cast<std::uint16_t>(val.get_int64());
      return {};
    };
    Result<void> r;
    if (k == "name") r = text(o.name);
    else if (k == "state_dir") r = text(o.stateDir);
    else if (k == "addr") r = text(o.addr);
    else if (k == "mariadb") r = text(o.mariadb);
    else if (k == "role") r = text(o.role);
    else if (k == "version") r = text(o.version);
    else if (k == "wg_seed") r = text(o.wgSeed);
    else if (k == "port") r = port(o.port);
    else if (k == "wg_port") r = port(o.wgPort);
    else if (k == "admin_port") r = port(o.adminPort);
    else if (k == "advertise_wg") {
      if (!val.is_bool()) return fail("config: \"advertise_wg\" must be true or false");
      o.advertiseWG = val.get_bool();
    } else {
      return fail("config: unknown member \"" + std::string(k) + "\"");
    }
    if (!r) return r;
  }
  return {};
}

Result<SimOptions> parseOptions(const std::vector<std::string>& args) {
  SimOptions o;
  // The config file first, so that flags override it wherever they stand.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--config") {
      // Files are applied in the order given, so a later one overrides an earlier one member by
      // member. A --config at the very end has no value; this loop passes over it and the next one
      // reports it.
      auto text = readFile(args[i + 1]);
      if (!text) return fail(Error::wrap("config", text.error()));
      if (auto r = applyConfigFile(o, *text); !r) return fail(r.error());
    }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-wg-endpoint") {
      o.advertiseWG = false;
      continue;
    }
    // From here on a flag needs a value, so the one flag without a value has to be handled above.
    if (i + 1 >= args.size()) return fail(a + ": missing value or unknown flag");
    const std::string& v = args[++i];
    Result<std::uint16_t> p = std::uint16_t{0};
    if (a == "--config") continue;
    else if (a == "--name") o.name = v;
    else if (a == "--state") o.stateDir = v;
    else if (a == "--addr") o.addr = v;
    else if (a == "--mariadb") o.mariadb = v;
    else if (a == "--role") o.role = v;
    else if (a == "--version") o.version = v;
    else if (a == "--wg-seed") o.wgSeed = v;
    else if (a == "--idle-close-s") {
      p = portOf(a, v);
      // portOf lends its range of 0 to 65535; 0, which it accepts, is refused here.
      if (!p || *p == 0) return fail("--idle-close-s: want a number of seconds from 1 to 65535, got " + v);
      o.idleCloseS = *p;
    }
    else if (a == "--port" || a == "--wg-port" || a == "--admin-port") {
      p = portOf(a, v);
      if (!p) return fail(p.error());
      (a == "--port" ? o.port : a == "--wg-port" ? o.wgPort : o.adminPort) = *p;
    } else {
      return fail("unknown flag " + a);
    }
  }
  if (auto r = check(o); !r) return fail(r.error());
  return o;
}

std::string usageText() {
  return "usage: qv-agent-sim --state DIR [--config FILE] [--name NAME] [--addr 127.0.0.x] [--port N]\n"
         "                    [--wg-port N] [--no-wg-endpoint] [--mariadb VERSION] [--role ROLE]\n"
         "                    [--version TEXT] [--admin-port N] [--wg-seed TEXT]\n"
         "                    [--idle-close-s N]\n";
}

}  // namespace qv::sim
