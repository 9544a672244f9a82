/*
 * Turns a tunnel advertisement into a JSON object and back. Writing drops optional members that
 * are empty or 0, and reading leaves the Advert default for members that are missing or null, so
 * the two directions fit together. The read helpers return false and fill a shared Error at the
 * first bad member. Only JSON types and port ranges are checked here; whether the mode, address or
 * key makes sense is left to Advert::Validate.
 */
#include "transport/advert_json.h"

#include <boost/json/serialize.hpp>
#include <cstdint>
#include <string>

namespace qv::transport {

namespace json = boost::json;

json::object advertToJson(const Advert& a) {
  json::object o;
  // These two are written even when empty. Boost.JSON keeps insertion order, so the order of these
  // statements is the order in the text.
  o["mode"] = a.Mode;
  o["tunnel_ip"] = a.TunnelIP;
  if (!a.WGPublicKey.empty()) o["wg_public_key"] = a.WGPublicKey;
  if (!a.WGEndpoint.empty()) o["wg_endpoint"] = a.WGEndpoint;
  if (a.WGPort != 0) o["wg_port"] = a.WGPort;
  if (a.ControlPort != 0) o["control_port"] = a.ControlPort;
  return o;
}

namespace {
constexpr std::int64_t kMaxPort = 65535;

Error typeError(std::string_view key, std::string_view want) {
  return Error::make("cannot read \"" + std::string(key) + "\" as " + std::string(want));
}

bool readText(const json::object& o, std::string_view key, std::string& out, Error& err) {
  auto it = o.find(key);
  // True means "no error", not "found": out is left untouched for a missing or null member.
  if (it == o.end() || it->value().is_null()) return true;
  if (!it->value().is_string()) {
    err = typeError(key, "a string");
    return false;
  }
  out = std::string(it->value().get_string());
  return true;
}

// Ports come only from JSON integers: 51820.0 and 1e300 are numbers but not
// ports, and a double outside the integer range would not even convert.
bool readPort(const json::object& o, std::string_view key, int& out, Error& err) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return true;
  const auto& v = it->value();
  if (!v.is_int64() && !v.is_uint64()) {
    err = typeError(key, "an integer");
    return false;
  }
  // Boost.JSON stores integers as signed or unsigned, and each getter must match the stored kind.
  // 70000 and -1 both fail here, before the value is narrowed to int.
  bool inRange = v.is_int64() ? v.get_int64() >= 0 && v.get_int64() <= kMaxPort : v.get_uint64() <= kMaxPort;
  if (!inRange) {
    err = Error::make("cannot read \"" + std::string(key) + "\" as a port: " + json::serialize(v) +
                      " is not between 0 and " + std::to_string(kMaxPort));
    return false;
  }
  out = static_cast<int>(v.is_int64() ? v.get_int64() : static_cast<std::int64_t>(v.get_uint64()));
  return true;
}
}  // namespace

Result<Advert> advertFromJson(const json::value& v) {
  if (!v.is_object()) return fail("cannot read the tunnel advertisement: not an object");
  const auto& o = v.get_object();
  Advert a;
  Error err;
  // The || chain stops at the first failure, so err describes the earliest bad member in this
  // order, and the half-filled Advert is dropped.
  if (!readText(o, "mode", a.Mode, err) || !readText(o, "tunnel_ip", a.TunnelIP, err) ||
      !readText(o, "wg_public_key", a.WGPublicKey, err) || !readText(o, "wg_endpoint", a.WGEndpoint, err) ||
      !readPort(o, "wg_port", a.WGPort, err) || !readPort(o, "control_port", a.ControlPort, err))
    return fail(err);
  return a;
}

}  // namespace qv::transport
