// Network namespaces of a test's own, wireguard-go inside one, and a ping
// from the kernel there. All traffic stays inside the namespace.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qvtest {

// Empty when namespaces, TUN, wireguard-go and wg are usable here; why not otherwise.
std::string namespaceUnavailableReason();

// Skips the test when namespaces cannot be used, but fails it under CI=true,
// where the test must run.
#define QV_REQUIRE_NAMESPACES()                                                    \
  do {                                                                             \
    std::string why_ = ::qvtest::namespaceUnavailableReason();                     \
    if (!why_.empty()) {                                                           \
      if (::qvtest::underCI()) FAIL() << "cannot run under CI: " << why_;          \
      GTEST_SKIP() << why_;                                                        \
    }                                                                              \
  } while (0)

bool underCI();

// Runs a program without a shell, output discarded; its exit status, -1 when
// it could not run.
int runProgram(const std::vector<std::string>& argv);
// The same, returning what it printed (stdout) in out.
int runProgramOutput(const std::vector<std::string>& argv, std::string& out);

// A named namespace ("ip netns add") with its loopback up, removed again on
// destruction. enter() moves the calling thread into it: sockets, TUN
// devices, threads and processes that thread makes afterwards live there.
class NetNs {
 public:
  explicit NetNs(std::string name);
  ~NetNs();
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  // A command inside the namespace.
  int run(std::vector<std::string> argv) const;
  int runOutput(std::vector<std::string> argv, std::string& out) const;
  bool enter();
  void leave();

 private:
  std::string name_;
  bool ok_ = false;
  int originalFd_ = -1;
};

// wireguard-go in the foreground on the interface ifName inside ns.
class WireguardGo {
 public:
  WireguardGo(const NetNs& ns, std::string ifName);
  ~WireguardGo();
  bool ok() const { return ok_; }
  // The wireguard-go process (`ip netns exec` execs it in place).
  pid_t pid() const { return pid_; }
  // "wg set <if> private-key <file> ..." with the key passed through a private file.
  bool setPrivateKey(const std::string& base64Key, int listenPort);
  // "wg set <if> ARGS..."
  bool wgSet(const std::vector<std::string>& args);

 private:
  const NetNs& ns_;
  std::string if_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// An ICMP echo from the calling thread's namespace (raw socket, root) to dst;
// true when a reply arrives within timeoutMs.
bool kernelPing(const std::string& dst, int timeoutMs);

}  // namespace qvtest
