// Our Device against wireguard-go, the reference userspace implementation, in
// a network namespace this test creates. Needs root, /dev/net/tun, ip,
// wireguard-go and wg; without them it skips, except under CI=true, where it
// fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "wireguard/device.h"

namespace qv::wg {
namespace {

using namespace std::chrono_literals;
using test::hex;

// Runs a program without a shell; returns its exit status (-1 when it could not run).
int run(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    execvp(args[0], args.data());
    // _exit ends the forked copy without running the test program's exit handlers. A program that
    // cannot be executed reaches the caller as 127; -1 stands for a failed fork or death by a
    // signal.
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string missingRequirement() {
  if (geteuid() != 0) return "needs root";
  for (const char* tool : {"/usr/sbin/ip", "/usr/bin/wireguard-go", "/usr/bin/wg"})
    if (access(tool, X_OK) != 0) return std::string("needs ") + tool;
  if (access("/dev/net/tun", R_OK | W_OK) != 0) return "needs /dev/net/tun";
  return {};
}

// Internet checksum: adds big-endian 16-bit words, an odd last byte counting as a high byte, folds
// the carries back in and inverts. Words 0xFFFF and 0x0002 sum to 0x10001, fold to 0x0002 and give
// 0xFFFD. A checksum field inside the data must be zero beforehand.
uint16_t checksum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += uint32_t(p[i]) << 8 | p[i + 1];
  if (n & 1) sum += uint32_t(p[n - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void finishIpv4(std::vector<uint8_t>& p) {
  p[10] = p[11] = 0;
  uint16_t c = checksum(p.data(), 20);
  p[10] = static_cast<uint8_t>(c >> 8);
  p[11] = static_cast<uint8_t>(c);
}

std::vector<uint8_t> icmpEcho(const char* src, const char* dst, uint8_t type, uint16_t id, uint16_t seq) {
  std::vector<uint8_t> p = test::ipv4Packet(src, dst, 8 + 32, 0x5A);
  p[9] = 1;  // ICMP
  uint8_t* icmp = p.data() + 20;
  icmp[0] = type;
  icmp[1] = 0;
  icmp[2] = icmp[3] = 0;
  icmp[4] = static_cast<uint8_t>(id >> 8), icmp[5] = static_cast<uint8_t>(id);
  icmp[6] = static_cast<uint8_t>(seq >> 8), icmp[7] = static_cast<uint8_t>(seq);
  // Covers the 8-byte ICMP header and 32 data bytes, not the IP header. finishIpv4 has to follow
  // because setting the protocol byte changed the IP header's sum.
  uint16_t c = checksum(icmp, p.size() - 20);
  icmp[2] = static_cast<uint8_t>(c >> 8), icmp[3] = static_cast<uint8_t>(c);
  finishIpv4(p);
  return p;
}

class WireguardGoInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = missingRequirement();
    if (!missing.empty()) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << "interop test cannot run under CI: " << missing;
      GTEST_SKIP() << missing;
    }
    ns_ = "qvwg" + std::to_string(getpid());
    // wireguard-go's control socket lives in /var/run/wireguard, shared by
    // every namespace: a name of our own keeps other runs' wg0 out of the way.
    if_ = "qvwg" + std::to_string(getpid());
    ASSERT_EQ(run({"ip", "netns", "add", ns_}), 0);
    // googletest runs TearDown even after a failed or skipped SetUp, so this flag, like inNs_ and
    // the -1 defaults, records what needs undoing.
    nsCreated_ = true;
    // A new namespace starts with loopback down, and the encrypted datagrams travel over
    // 127.0.0.1.
    ASSERT_EQ(exec({"ip", "link", "set", "lo", "up"}), 0);

    wggo_ = fork();
    if (wggo_ == 0) {
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      execlp("ip", "ip", "netns", "exec", ns_.c_str(), "wireguard-go", "-f", if_.c_str(), nullptr);
      _exit(127);
    }
    ASSERT_GT(wggo_, 0);
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
      ready = exec({"wg", "show", if_}) == 0;
      if (!ready) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(ready) << "wireguard-go did not create " << if_;

    char dirTemplate[] = "/tmp/qvwg-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    dir_ = dirTemplate;
    theirPriv_ = generatePrivate();
    theirPub_ = publicFromPrivate(theirPriv_);
    ourPriv_ = generatePrivate();
    ourPub_ = publicFromPrivate(ourPriv_);
    std::string keyFile = dir_ + "/key";
    {
      // wg set takes the private key from a file, not as an argument; the file is deleted once
      // loaded.
      int fd = open(keyFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      std::string b64 = base64(theirPriv_);
      ASSERT_EQ(write(fd, b64.data(), b64.size()), static_cast<ssize_t>(b64.size()));
      close(fd);
    }
    ASSERT_EQ(exec({"wg", "set", if_, "private-key", keyFile, "listen-port", "51820"}), 0);
    std::filesystem::remove(keyFile);
    ASSERT_EQ(exec({"ip", "addr", "add", "10.99.0.2/24", "dev", if_}), 0);
    ASSERT_EQ(exec({"ip", "link", "set", if_, "up"}), 0);

    // This thread joins the namespace; the device's I/O thread inherits it.
    originalNs_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int nsFd = open(("/var/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(nsFd, 0);
    ASSERT_EQ(setns(nsFd, CLONE_NEWNET), 0);
    close(nsFd);
    // setns moves only the calling thread, which goes on to run later tests, so TearDown must
    // bring it back to originalNs_.
    inNs_ = true;

    device_ = std::make_unique<Device>();
    device_->setPacketHandler([this](std::span<const uint8_t> p) {
      std::lock_guard lock(mu_);
      inbox_.emplace_back(p.begin(), p.end());
      cv_.notify_all();
    });
    // Both calls give a false result on success. Port 0 lets the system choose a port, which
    // allowOurPeer later reads through listenPort(); the endpoint matches the listen-port given to
    // wireguard-go above.
    ASSERT_FALSE(device_->ipcSet("private_key=" + hex(ourPriv_) + "\nlisten_port=0\npublic_key=" + hex(theirPub_) +
                                 "\nallowed_ip=10.99.0.2/32\nendpoint=127.0.0.1:51820\n"));
    ASSERT_FALSE(device_->up());
  }

  void TearDown() override {
    // The device goes first, while everything its handler uses still exists. wireguard-go is
    // reaped before its namespace is deleted.
    if (device_) device_->close();
    device_.reset();
    if (inNs_) setns(originalNs_, CLONE_NEWNET);
    if (originalNs_ >= 0) close(originalNs_);
    if (wggo_ > 0) {
      kill(wggo_, SIGTERM);
      waitpid(wggo_, nullptr, 0);
    }
    if (nsCreated_) {
      // `ip netns exec` execs wireguard-go, so wggo_ was wireguard-go itself.
      run({"ip", "netns", "del", ns_});
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // A command inside the namespace.
  int exec(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"ip", "netns", "exec", ns_});
    return run(argv);
  }

  static std::string base64(const Secret32& k) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // 32 bytes make ten groups of three and one of two: at i = 30 the third byte is absent, so the
    // last character is '=' and the text has 44 characters.
    for (size_t i = 0; i < 32; i += 3) {
      uint32_t v = uint32_t(k.b[i]) << 16 | (i + 1 < 32 ? uint32_t(k.b[i + 1]) << 8 : 0) | (i + 2 < 32 ? k.b[i + 2] : 0);
      out += a[v >> 18 & 63];
      out += a[v >> 12 & 63];
      out += i + 1 < 32 ? a[v >> 6 & 63] : '=';
      out += i + 2 < 32 ? a[v & 63] : '=';
    }
    return out;
  }

  // Waits for a delivered packet that matches.
  template <class Pred>
  std::optional<std::vector<uint8_t>> waitFor(Pred pred, std::chrono::seconds limit = 20s) {
    // wait_for tests the condition before sleeping, so a packet that arrived earlier is found too.
    // Packets stay in inbox_, so pred must tell a new one from those already seen. It runs with
    // mu_ held, and a timeout yields nullopt.
    std::unique_lock lock(mu_);
    std::optional<std::vector<uint8_t>> found;
    cv_.wait_for(lock, limit, [&] {
      for (const auto& p : inbox_)
        if (pred(p)) {
          found = p;
          return true;
        }
      return false;
    });
    return found;
  }

  // wireguard-go needs the endpoint when it is to send first; otherwise it has no address for us
  // until our handshake arrives.
  void allowOurPeer(bool withEndpoint) {
    std::vector<std::string> cmd = {"wg", "set", if_, "peer", base64Pub(ourPub_), "allowed-ips", "10.99.0.1/32"};
    if (withEndpoint) {
      cmd.push_back("endpoint");
      cmd.push_back("127.0.0.1:" + std::to_string(device_->listenPort()));
    }
    ASSERT_EQ(exec(cmd), 0);
  }
  static std::string base64Pub(const PublicKey& k) {
    Secret32 s;
    s.b = k;
    return base64(s);
  }

  std::string ns_, if_, dir_;
  bool nsCreated_ = false, inNs_ = false;
  int originalNs_ = -1;
  pid_t wggo_ = -1;
  Secret32 theirPriv_, ourPriv_;
  PublicKey theirPub_{}, ourPub_{};
  // Members are destroyed in reverse order, so without TearDown's reset mu_, cv_ and inbox_ would
  // go before the device whose handler uses them.
  std::unique_ptr<Device> device_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::vector<uint8_t>> inbox_;
};

TEST_F(WireguardGoInterop, WeInitiateAndTheKernelAnswersAnEcho) {
  allowOurPeer(false);  // wireguard-go learns our endpoint from the handshake
  const uint16_t id = 0x4242;
  for (uint16_t seq = 1; seq <= 3; ++seq) {
    auto echo = icmpEcho("10.99.0.1", "10.99.0.2", 8, id, seq);
    ASSERT_TRUE(device_->sendPacket(echo.data(), echo.size()));
    auto reply = waitFor([&](const std::vector<uint8_t>& p) {
      // 28 bytes are the IPv4 and ICMP headers; type 0 is an echo reply. Comparing the sequence
      // stops round 2 from accepting round 1's reply, which is still in inbox_.
      return p.size() >= 28 && p[9] == 1 && p[20] == 0 && (p[24] << 8 | p[25]) == id && (p[26] << 8 | p[27]) == seq;
    });
    ASSERT_TRUE(reply) << "no echo reply for sequence " << seq;
    EXPECT_EQ(IpAddr::v4(reply->data() + 12).str(), "10.99.0.2");
    EXPECT_EQ(IpAddr::v4(reply->data() + 16).str(), "10.99.0.1");
  }
  auto peers = device_->peers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_TRUE(peers[0].hasSession);
  EXPECT_NE(peers[0].lastHandshakeWallNanos, 0u);
}

TEST_F(WireguardGoInterop, TheyInitiateAndWeReceive) {
  allowOurPeer(true);
  // The namespace's kernel sends a UDP datagram into its interface; wireguard-go starts
  // the handshake and we answer as responder.
  int rc = exec({"bash", "-c", "echo interop > /dev/udp/10.99.0.1/9"});
  ASSERT_EQ(rc, 0);
  auto got = waitFor([](const std::vector<uint8_t>& p) { return p.size() >= 28 && p[9] == 17; });
  ASSERT_TRUE(got) << "no UDP packet arrived through the tunnel";
  EXPECT_EQ(IpAddr::v4(got->data() + 12).str(), "10.99.0.2");
  // The packet is 20 + 8 + 8 = 36 bytes, which WireGuard pads to 48 for encryption, so an exact
  // match also shows that the padding was removed before delivery.
  std::string payload(got->begin() + 28, got->end());
  EXPECT_EQ(payload, "interop\n");
}

}  // namespace
}  // namespace qv::wg
