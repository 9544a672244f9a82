// A UDP delay line between two endpoints, for long round trips on a kernel
// without netem. It owns two sockets: endpoint A sends to facingA() and the
// datagrams leave from facingB() towards B, and the other way round. Every
// datagram is held for the one-way delay and then sent on in the order it
// came: no reordering, no dropping (the queue of each direction holds
// several MB; when it is full the line stops reading and the socket's own
// large buffer waits). Each direction has a thread of its own, whose CPU time
// the line reports so that a benchmark can keep it off its figures.
#pragma once

#include <netinet/in.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace qvbench {

class DelayLine {
 public:
  struct Stats {
    std::uint64_t packets = 0, bytes = 0;
    std::uint64_t peakQueuedBytes = 0;
    std::uint64_t queueFullWaits = 0;  // times the queue was full and reading paused
    std::uint64_t truncated = 0;       // datagrams larger than a slot (sent on cut short)
  };

  // Binds both sockets to bindIP (ports of the system's choosing) in the
  // calling thread's namespace; a and b are "ip:port" of the two endpoints.
  DelayLine(const std::string& bindIP, const std::string& a, const std::string& b,
            std::chrono::microseconds oneWay);
  ~DelayLine();
  DelayLine(const DelayLine&) = delete;
  DelayLine& operator=(const DelayLine&) = delete;

  bool ok() const { return ok_; }
  std::string facingA() const;  // where A sends: A's peer endpoint
  std::string facingB() const;  // where B sends
  double cpuSeconds() const;
  Stats towardsB() const;
  Stats towardsA() const;

 private:
  class Direction;
  int fdA_ = -1, fdB_ = -1;
  bool ok_ = false;
  std::unique_ptr<Direction> aToB_, bToA_;
};

}  // namespace qvbench
