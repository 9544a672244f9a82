#include "transport/advert_json.h"

namespace qv::transport {

namespace json = boost::json;

json::object advertToJson(const Advert& a) {
  json::object o;
  o["mode"] = a.Mode;
  o["tunnel_ip"] = a.TunnelIP;
  if (!a.WGPublicKey.empty()) o["wg_public_key"] = a.WGPublicKey;
  if (!a.WGEndpoint.empty()) o["wg_endpoint"] = a.WGEndpoint;
  if (a.WGPort != 0) o["wg_port"] = a.WGPort;
  if (a.ControlPort != 0) o["control_port"] = a.ControlPort;
  return o;
}

namespace {
Error typeError(std::string_view key, std::string_view want) {
  return Error::make("cannot read \"" + std::string(key) + "\" as " + std::string(want));
}

bool readText(const json::object& o, std::string_view key, std::string& out, Error& err) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return true;
  if (!it->value().is_string()) {
    err = typeError(key, "a string");
    return false;
  }
  out = std::string(it->value().get_string());
  return true;
}

bool readPort(const json::object& o, std::string_view key, int& out, Error& err) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return true;
  const auto& v = it->value();
  std::int64_t n;
  if (v.is_int64()) {
    n = v.get_int64();
  } else if (v.is_uint64() && v.get_uint64() <= 0x7fffffff) {
    n = static_cast<std::int64_t>(v.get_uint64());
  } else if (v.is_double() && v.get_double() == static_cast<double>(static_cast<std::int64_t>(v.get_double()))) {
    n = static_cast<std::int64_t>(v.get_double());
  } else {
    err = typeError(key, "an integer");
    return false;
  }
  if (n < INT32_MIN || n > INT32_MAX) {
    err = typeError(key, "an integer");
    return false;
  }
  out = static_cast<int>(n);
  return true;
}
}  // namespace

Result<Advert> advertFromJson(const json::value& v) {
  if (!v.is_object()) return fail("cannot read the tunnel advertisement: not an object");
  const auto& o = v.get_object();
  Advert a;
  Error err;
  if (!readText(o, "mode", a.Mode, err) || !readText(o, "tunnel_ip", a.TunnelIP, err) ||
      !readText(o, "wg_public_key", a.WGPublicKey, err) || !readText(o, "wg_endpoint", a.WGEndpoint, err) ||
      !readPort(o, "wg_port", a.WGPort, err) || !readPort(o, "control_port", a.ControlPort, err))
    return fail(err);
  return a;
}

}  // namespace qv::transport
