// Starts qv-agent-sim as a child process and reads the addresses it prints.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

class SimProcess {
 public:
  // Starts the agent with these arguments and waits (at most 30 s) for its
  // admin URL, pairing address and tunnel address. Check ok() afterwards.
  explicit SimProcess(const std::vector<std::string>& args);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ok() const { return !adminAddr.empty() && !pairingAddr.empty() && !tunnelIP.empty(); }

  std::string adminAddr;    // "127.0.0.x:port" of the admin endpoint
  std::string pairingAddr;  // "127.0.0.x:port" of the pairing/control port
  std::string tunnelIP;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace qvtest
