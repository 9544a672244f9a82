/*
 * Gives a test its own kernel network and pumps packets between a TUN device in it and a NetStack.
 * TunNamespace::create configures the device by running the ip tool, and the object it returns
 * owns the descriptor. TunShuttle borrows that descriptor and the stack: the stack's output
 * callback writes to the TUN, while a reader thread feeds what the kernel sends into the stack.
 * The shuttle must therefore be destroyed before both.
 */
#include "tun_env.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "packets.h"

extern char** environ;

namespace qvtest {

namespace {

// Runs a program with arguments (no shell) and waits for it.
qv::Error run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return qv::Error::fromErrno(rc, "start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string cmd;
    for (auto& a : argv) cmd += (cmd.empty() ? "" : " ") + a;
    return qv::Error::make("command failed: " + cmd);
  }
  return {};
}

}  // namespace

std::string namespaceUnavailableReason() {
  if (geteuid() != 0) return "needs root";
  if (access("/dev/net/tun", R_OK | W_OK) != 0) return "needs /dev/net/tun";
  return {};
}

qv::Result<std::unique_ptr<TunNamespace>> TunNamespace::create(const std::string& addr4, const std::string& addr6,
                                                               int mtu) {
  // Has to come before the open, because a TUN descriptor belongs to the network namespace it was
  // opened in.
  if (unshare(CLONE_NEWNET) != 0) return qv::fail(qv::Error::fromErrno(errno, "new network namespace"));
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) return qv::fail(qv::Error::fromErrno(errno, "open /dev/net/tun"));
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, "qvtun0", IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
    int e = errno;
    close(fd);
    return qv::fail(qv::Error::fromErrno(e, "create TUN"));
  }
  // From here the object owns fd, so a failing setup command closes it on return. The nodad below
  // makes the IPv6 address usable at once, without waiting for duplicate address detection.
  std::unique_ptr<TunNamespace> ns(new TunNamespace(fd));
  const std::vector<std::vector<std::string>> setup = {
      {"ip", "link", "set", "lo", "up"},
      {"ip", "link", "set", "qvtun0", "mtu", std::to_string(mtu), "up"},
      {"ip", "addr", "add", addr4, "dev", "qvtun0"},
      {"ip", "-6", "addr", "add", addr6, "dev", "qvtun0", "nodad"},
  };
  for (const auto& cmd : setup)
    if (auto err = run(cmd)) return qv::fail(err);
  return ns;
}

TunNamespace::~TunNamespace() { close(fd_); }

TunShuttle::TunShuttle(int tunFd, qv::NetStack& stack) : fd_(tunFd), stack_(stack) {
  stack_.setOutput([this](std::span<const std::uint8_t> pkt) {
    std::uint32_t hole = blackhole_.load();
    if (hole != 0 && ipv4Dst(pkt) == hole) return;
    (void)!write(fd_, pkt.data(), pkt.size());
  });
  reader_ = std::thread([this] { readLoop(); });
}

TunShuttle::~TunShuttle() {
  stop_ = true;
  reader_.join();
  // Cleared only after the join, since the reader's input calls can make the stack send.
  stack_.setOutput(nullptr);
}

void TunShuttle::readLoop() {
  std::vector<std::uint8_t> buf(65536);
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(fd_, buf.data(), buf.size());
    if (n > 0) stack_.input(std::span<const std::uint8_t>(buf.data(), std::size_t(n)));
  }
}

}  // namespace qvtest
