/*
 * Creates a Linux TUN interface, carries packets between it and a WireGuard device, and sets its
 * address and state through ioctls. After create(), attach() installs the handler for decrypted
 * packets and starts a thread that reads the TUN. close() undoes this in reverse: handler off,
 * reader woken and joined, descriptors closed. On other systems creation fails and the remaining
 * functions are stubs.
 */
#include "tunnel/kernel_tun.h"

#ifdef __linux__
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#endif

namespace qv::tunnel {

#ifdef __linux__

namespace {

// The zeroed request and the limit of IFNAMSIZ - 1 bytes guarantee a terminated name; a longer one
// would be cut.
ifreq namedRequest(const std::string& name) {
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
  return ifr;
}

// Runs one interface ioctl on a throwaway socket.
Result<void> interfaceIoctl(unsigned long request, ifreq& ifr, std::string_view what) {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail(Error::fromErrno(errno, "socket"));
  int rc = ::ioctl(s, request, &ifr);
  // Saved at once because close() may overwrite errno.
  int err = errno;
  ::close(s);
  if (rc != 0) return fail(Error::fromErrno(err, what));
  return {};
}

}  // namespace

Result<std::unique_ptr<KernelTun>> KernelTun::create(const std::string& name, int mtu) {
  if (name.empty() || name.size() >= IFNAMSIZ) return fail("invalid interface name \"" + name + "\"");
  int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(Error::fromErrno(errno, "open /dev/net/tun"));
  ifreq ifr = namedRequest(name);
  // IFF_NO_PI leaves out the packet information header, so reads and writes carry bare IP packets,
  // as the device expects.
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  if (::ioctl(fd, TUNSETIFF, &ifr) != 0) {
    Error e = Error::fromErrno(errno, "TUNSETIFF");
    ::close(fd);
    return fail(e);
  }
  // TUNSETIFF writes the chosen name back into the request: asked for "qv%d", ifr may now hold
  // "qv0", and the MTU must be set on that one.
  ifreq mtuReq = namedRequest(ifr.ifr_name);
  mtuReq.ifr_mtu = mtu;
  if (auto r = interfaceIoctl(SIOCSIFMTU, mtuReq, "set mtu " + std::to_string(mtu)); !r) {
    ::close(fd);
    return fail(r.error());
  }
  // The reader polls without a timeout, so close() needs this descriptor to wake it.
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    Error e = Error::fromErrno(errno, "eventfd");
    ::close(fd);
    return fail(e);
  }
  return std::unique_ptr<KernelTun>(new KernelTun(fd, wake));
}

KernelTun::~KernelTun() { close(); }

Result<std::string> KernelTun::name() const {
  if (fd_ < 0) return fail("tun is closed");
  ifreq ifr{};
  if (::ioctl(fd_, TUNGETIFF, &ifr) != 0) return fail(Error::fromErrno(errno, "TUNGETIFF"));
  return std::string(ifr.ifr_name);
}

void KernelTun::attach(std::shared_ptr<wg::Device> device) {
  device_ = std::move(device);
  // The handler keeps the descriptor number, not this object. It must therefore be cleared before
  // the descriptor is closed, as the kernel can hand the same number to another file.
  int fd = fd_;
  // A full TUN queue drops the packet, as a full link would.
  device_->setPacketHandler([fd](std::span<const uint8_t> p) { (void)!::write(fd, p.data(), p.size()); });
  reader_ = std::thread([this] { readLoop(); });
}

void KernelTun::readLoop() {
  // Large enough for the biggest IPv4 packet, 65535 bytes, so no read cuts one short.
  std::vector<uint8_t> buf(65536);
  while (!stop_.load(std::memory_order_acquire)) {
    pollfd pfds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(pfds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Only close() writes to the eventfd, so an event here means stop.
    if (pfds[1].revents) return;
    // The TUN is non-blocking: one wake-up drains what is queued, and the failing read that ends
    // the loop leads back to poll.
    for (;;) {
      ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n <= 0) break;
      device_->sendPacket(buf.data(), static_cast<size_t>(n));
    }
  }
}

void KernelTun::close() {
  // A closed object has fd_ at -1, which makes a second call, such as the destructor's, do
  // nothing.
  if (fd_ < 0) return;
  if (device_) device_->setPacketHandler(nullptr);
  stop_.store(true, std::memory_order_release);
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
  // The reader uses both descriptors and device_, so they are released only after it has ended.
  if (reader_.joinable()) reader_.join();
  ::close(fd_);
  ::close(wakeFd_);
  fd_ = wakeFd_ = -1;
  device_.reset();
}

Result<void> configureLink(const std::string& ifName, const transport::IPAddr& addr, int prefixLength) {
  if (!addr.Is4() || prefixLength < 0 || prefixLength > 32)
    return fail("configure " + ifName + ": need an IPv4 address and prefix length");
  ifreq ifr = namedRequest(ifName);
  auto* sin = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
  sin->sin_family = AF_INET;
  std::memcpy(&sin->sin_addr, addr.data(), 4);
  if (auto r = interfaceIoctl(SIOCSIFADDR, ifr, "set address of " + ifName); !r) return r;

  ifreq mask = namedRequest(ifName);
  auto* msin = reinterpret_cast<sockaddr_in*>(&mask.ifr_netmask);
  msin->sin_family = AF_INET;
  // For /16 the shift gives 0xFFFF0000, that is 255.255.0.0. A prefix of 0 is handled apart
  // because shifting a 32-bit value by 32 is undefined.
  msin->sin_addr.s_addr = htonl(prefixLength == 0 ? 0 : 0xFFFFFFFFu << (32 - prefixLength));
  if (auto r = interfaceIoctl(SIOCSIFNETMASK, mask, "set netmask of " + ifName); !r) return r;

  ifreq flags = namedRequest(ifName);
  // Setting flags replaces the whole set, so the current ones are read first and kept.
  if (auto r = interfaceIoctl(SIOCGIFFLAGS, flags, "read flags of " + ifName); !r) return r;
  flags.ifr_flags |= IFF_UP | IFF_RUNNING;
  return interfaceIoctl(SIOCSIFFLAGS, flags, "bring up " + ifName);
}

#else  // not Linux

// Since this is the only way to obtain an object, the stubs below just satisfy the linker.
Result<std::unique_ptr<KernelTun>> KernelTun::create(const std::string&, int) {
  return fail("kernel TUN is supported on Linux only; use wireguard.netstack");
}
KernelTun::~KernelTun() = default;
Result<std::string> KernelTun::name() const { return fail("tun is closed"); }
void KernelTun::attach(std::shared_ptr<wg::Device>) {}
void KernelTun::readLoop() {}
void KernelTun::close() {}

Result<void> configureLink(const std::string&, const transport::IPAddr&, int) {
  return fail("kernel TUN is supported on Linux only; use wireguard.netstack");
}

#endif

}  // namespace qv::tunnel
