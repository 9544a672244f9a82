// Faults injected on demand by tests: answer slowly, answer with a given
// status and body, drop the connection without an answer, refuse relays.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace qv::sim {

struct Fault {
  std::string scope = "api";  // "api" (control API), "pair" (/pair/initiate), "relay", "any"
  std::string path;           // prefix of the request path it applies to ("" for all)
  int delayMs = 0;            // wait this long first
  int status = 0;             // then answer with this status (0: answer normally)
  std::string body;           // ... and this body
  std::string contentType;    // ... of this type ("": JSON when it looks like JSON, else plain text)
  bool drop = false;          // or close the connection without an answer
  bool stall = false;         // or send the head and part of a body, wait delay_ms, then close
  int times = -1;             // how many requests it hits (-1: until cleared)
};

// {"scope","path","delay_ms","status","body","content_type","drop","stall","times"};
// unknown members are refused.
Result<Fault> faultFromJson(const boost::json::value& v);
boost::json::object faultToJson(const Fault& f);

class Faults {
 public:
  void add(Fault f);
  void clear();
  // The first fault for this request, counting one hit against it.
  std::optional<Fault> take(std::string_view scope, std::string_view path);
  std::vector<Fault> list() const;

 private:
  mutable std::mutex mu_;
  std::vector<Fault> faults_;
};

// What the admin endpoint reports.
struct Counters {
  std::atomic<std::uint64_t> controlConnections{0};  // accepted on the loopback control port
  std::atomic<std::uint64_t> tunnelConnections{0};   // accepted on the tunnel address
  std::atomic<std::uint64_t> requests{0};            // HTTP requests on either
  std::atomic<std::uint64_t> pairings{0};            // successful /pair/initiate as responder
  std::atomic<std::uint64_t> pairingsRefused{0};
  std::atomic<std::uint64_t> relays{0};              // relays joined
  std::atomic<std::uint64_t> relaysRefused{0};
  std::atomic<std::uint64_t> faultsApplied{0};
  boost::json::object toJson() const;
};

}  // namespace qv::sim
