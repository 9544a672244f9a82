// The far side of "ours <-> ours": our WireGuard transport with its userspace
// stack in a process of its own (one stack per process), answering bulk
// transfers on kPeerBulkPort of its tunnel address.
//
// The benchmark starts itself with "--peer" (PeerProcess) and talks to it by
// lines on the child's standard input and output:
//   child:  "advert <public key> <tunnel ip> <udp port>"   once it is up
//   parent: "peer <public key> <tunnel ip> <endpoint>"     the console side
//   child:  "ok" or "error <text>"
// The child ends when its standard input closes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qvbench {

constexpr std::uint16_t kPeerBulkPort = 9100;

// The child's main; returns the exit status.
int runPeerMode();

// Starts the child in the calling thread's network namespace.
class PeerProcess {
 public:
  PeerProcess();
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }
  const std::string& publicKey() const { return publicKey_; }
  const std::string& tunnelIP() const { return tunnelIP_; }
  std::uint16_t udpPort() const { return udpPort_; }
  // Installs the console side as the child's peer; the child's error text otherwise.
  std::string addPeer(const std::string& publicKey, const std::string& tunnelIP, const std::string& endpoint);

 private:
  std::string readLine();
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  bool ok_ = false;
  std::string publicKey_, tunnelIP_;
  std::uint16_t udpPort_ = 0;
  std::string pending_;
};

}  // namespace qvbench
