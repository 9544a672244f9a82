// lwIP's core lock, as LOCK_TCPIP_CORE and UNLOCK_TCPIP_CORE call it (see
// lwipopts.h): the port's mutex, plus the after-unlock hook.
#include <atomic>

#include "netstack/lwip_port/core_hook.h"

extern "C" {
void sys_lock_tcpip_core(void);
void sys_unlock_tcpip_core(void);
void qv_lwip_lock_core(void);
void qv_lwip_unlock_core(void);
}

namespace {

std::atomic<void (*)()> gHook{nullptr};
thread_local bool tlPending = false;
thread_local bool tlHeld = false;

}  // namespace

namespace qv::netstack {

void setAfterUnlockHook(void (*hook)()) { gHook.store(hook, std::memory_order_release); }

void markOutputPending() { tlPending = true; }

bool coreLockHeldHere() { return tlHeld; }

}  // namespace qv::netstack

extern "C" void qv_lwip_lock_core(void) {
  sys_lock_tcpip_core();
  tlHeld = true;
}

extern "C" void qv_lwip_unlock_core(void) {
  tlHeld = false;
  sys_unlock_tcpip_core();
  if (!tlPending) return;
  tlPending = false;
  if (auto* hook = gHook.load(std::memory_order_acquire)) hook();
}
