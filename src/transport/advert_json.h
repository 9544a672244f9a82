// The JSON form of a tunnel advertisement, as exchanged at pairing and
// stored with each server: "mode", "tunnel_ip", then "wg_public_key",
// "wg_endpoint", "wg_port", "control_port", each left out when empty or 0.
#pragma once

#include <boost/json/object.hpp>

#include "base/error.h"
#include "transport/transport.h"

namespace qv::transport {

boost::json::object advertToJson(const Advert& a);
// Reads the members that are there; a member of the wrong type is an error
// naming it. "wg_port" and "control_port" must be JSON integers from 0 to
// 65535 (51820.0 is refused). Members not listed above are ignored.
Result<Advert> advertFromJson(const boost::json::value& v);

}  // namespace qv::transport
