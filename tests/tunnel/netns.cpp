/*
 * Runs external tools, a named network namespace and a wireguard-go process for tests that need
 * root. Commands pass through spawn and waitStatus; NetNs::run puts "ip netns exec" in front so
 * that they run inside the namespace. enter and leave move the calling thread alone, so a test can
 * open its own sockets there. WireguardGo is configured through the wg tool, and kernelPing uses
 * whichever namespace its thread is in.
 */
#include "netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace qvtest {

using namespace std::chrono_literals;

bool underCI() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// An empty result means that everything needed is present; otherwise it names the first thing
// found missing.
std::string namespaceUnavailableReason() {
  if (geteuid() != 0) return "needs root";
  for (const char* tool : {"/usr/sbin/ip", "/usr/bin/wireguard-go", "/usr/bin/wg"})
    if (access(tool, X_OK) != 0) return std::string("needs ") + tool;
  if (access("/dev/net/tun", R_OK | W_OK) != 0) return "needs /dev/net/tun";
  return {};
}

namespace {

// Starts a program with stdin and stderr on /dev/null, and stdout on outFd, or on /dev/null when
// outFd is negative. The caller has to wait for the returned pid; it is -1 when fork fails, which
// waitStatus accepts.
pid_t spawn(const std::vector<std::string>& argv, int outFd) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(outFd >= 0 ? outFd : devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and buffered output copied
    // from the parent, and 127 is the shell's status for a command not found.
    _exit(127);
  }
  return pid;
}

int waitStatus(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal counts as -1, so callers that compare with 0 see it as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> inNs(const std::string& ns, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"ip", "netns", "exec", ns});
  return argv;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) { return waitStatus(spawn(argv, -1)); }

int runProgramOutput(const std::vector<std::string>& argv, std::string& out) {
  int fds[2];
  // Close-on-exec drops the child's spare pipe ends; the copy made by dup2 on stdout does not
  // inherit the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = spawn(argv, fds[1]);
  // The parent's write end must be closed before reading, or the loop would never see the end of
  // the output. Reading comes before waiting, since a child that filled the pipe would otherwise
  // block forever.
  close(fds[1]);
  out.clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return waitStatus(pid);
}

NetNs::NetNs(std::string name) : name_(std::move(name)) {
  runProgram({"ip", "netns", "del", name_});  // left over from a crashed run
  // A new namespace starts with its loopback down, and the tests talk over 127.0.0.1.
  ok_ = runProgram({"ip", "netns", "add", name_}) == 0 && run({"ip", "link", "set", "lo", "up"}) == 0;
}

NetNs::~NetNs() {
  leave();
  runProgram({"ip", "netns", "del", name_});
}

int NetNs::run(std::vector<std::string> argv) const { return runProgram(inNs(name_, std::move(argv))); }

int NetNs::runOutput(std::vector<std::string> argv, std::string& out) const {
  return runProgramOutput(inNs(name_, std::move(argv)), out);
}

// originalFd_ doubles as the mark for "inside": a second call does nothing, and leave() needs the
// descriptor to get back. On failure leave() closes it again, so a later attempt starts afresh.
bool NetNs::enter() {
  if (originalFd_ >= 0) return true;
  originalFd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  int fd = open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = originalFd_ >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
  if (fd >= 0) close(fd);
  if (!ok) leave();
  return ok;
}

void NetNs::leave() {
  if (originalFd_ < 0) return;
  setns(originalFd_, CLONE_NEWNET);
  close(originalFd_);
  originalFd_ = -1;
}

WireguardGo::WireguardGo(const NetNs& ns, std::string ifName) : ns_(ns), if_(std::move(ifName)) {
  // `ip netns exec` execs wireguard-go, so pid_ is wireguard-go itself.
  pid_ = spawn(inNs(ns_.name(), {"wireguard-go", "-f", if_}), -1);
  // The process needs a moment to create its interface, so wg is asked up to 200 times with 25 ms
  // between, about 5 seconds plus the commands' own time. ok_ stays false if it never answers.
  for (int i = 0; i < 200 && !ok_; ++i) {
    ok_ = ns_.run({"wg", "show", if_}) == 0;
    if (!ok_) std::this_thread::sleep_for(25ms);
  }
}

WireguardGo::~WireguardGo() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waits for the process to end, so that it leaves no zombie and is gone before the caller goes
    // on.
    waitpid(pid_, nullptr, 0);
  }
}

bool WireguardGo::setPrivateKey(const std::string& base64Key, int listenPort) {
  char tmpl[] = "/tmp/qv-wgkey-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return false;
  bool ok = write(fd, base64Key.data(), base64Key.size()) == static_cast<ssize_t>(base64Key.size());
  close(fd);
  // wg reads the key from a file, not from its arguments. The file can be removed once wgSet
  // returns, because run waits for the command to finish.
  ok = ok && wgSet({"private-key", tmpl, "listen-port", std::to_string(listenPort)});
  std::filesystem::remove(tmpl);
  return ok;
}

bool WireguardGo::wgSet(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"wg", "set", if_};
  argv.insert(argv.end(), args.begin(), args.end());
  return ns_.run(argv) == 0;
}

// Sends a single echo request and waits for its reply until the deadline. A raw socket needs root,
// and without one the result is false.
bool kernelPing(const std::string& dst, int timeoutMs) {
  int s = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (s < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  inet_pton(AF_INET, dst.c_str(), &to.sin_addr);
  uint16_t id = static_cast<uint16_t>(getpid() ^ 0x5151);
  uint8_t pkt[64] = {};
  pkt[0] = ICMP_ECHO;
  pkt[4] = static_cast<uint8_t>(id >> 8), pkt[5] = static_cast<uint8_t>(id);
  uint32_t sum = 0;
  // Summed while the checksum field is still zero. With id 0x1234 the words 0x0800 and 0x1234 give
  // 0x1A34, whose complement 0xE5CB is stored high byte first.
  for (size_t i = 0; i < sizeof pkt; i += 2) sum += uint32_t(pkt[i]) << 8 | pkt[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  uint16_t c = static_cast<uint16_t>(~sum);
  pkt[2] = static_cast<uint8_t>(c >> 8), pkt[3] = static_cast<uint8_t>(c);
  bool got = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (sendto(s, pkt, sizeof pkt, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == sizeof pkt) {
    while (!got) {
      // The time left is worked out anew in each round, so unrelated ICMP traffic cannot stretch
      // the wait.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{s, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t buf[1500];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      // A raw ICMP socket also receives messages meant for others, so the sender is checked here
      // and the reply type and id below. 28 bytes are the smallest IPv4 and echo headers together,
      // 20 + 8.
      if (n < 28 || from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
      size_t ihl = (buf[0] & 15) * 4u;
      if (static_cast<size_t>(n) < ihl + 8) continue;
      const uint8_t* icmp = buf + ihl;
      got = icmp[0] == ICMP_ECHOREPLY && (icmp[4] << 8 | icmp[5]) == id;
    }
  }
  close(s);
  return got;
}

}  // namespace qvtest
