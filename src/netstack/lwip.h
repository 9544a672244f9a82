// lwIP's headers for C++ code, and the core lock. Our lwipopts.h declares
// the locking functions in plain C, so every lwIP header is pulled in here,
// inside one extern "C" block.
#pragma once

extern "C" {
#include <lwip/err.h>
#include <lwip/init.h>
#include <lwip/ip.h>
#include <lwip/ip_addr.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>
}

namespace qv::netstack {

// Holds lwIP's core lock: every raw API call and every field of our own that
// lwIP callbacks touch is used only under it. lwIP runs its callbacks with the
// lock already held, so callbacks never take it again (it is not recursive).
class CoreLock {
 public:
  CoreLock() { LOCK_TCPIP_CORE(); }
  ~CoreLock() { UNLOCK_TCPIP_CORE(); }
  CoreLock(const CoreLock&) = delete;
  CoreLock& operator=(const CoreLock&) = delete;
};

}  // namespace qv::netstack
