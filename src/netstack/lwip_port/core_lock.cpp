// lwIP's core lock, as LOCK_TCPIP_CORE and UNLOCK_TCPIP_CORE call it (see
// lwipopts.h): the port's mutex, plus the after-unlock hook; and the clock
// and wake-up that TCP's pacing uses.
#include <atomic>
#include <chrono>

extern "C" {
#include "lwip/tcpip.h"
}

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

extern "C" unsigned int qv_lwip_now_us(void) {
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<unsigned int>(std::chrono::duration_cast<std::chrono::microseconds>(t).count());
}

// lwIP's thread sleeps until its earliest timer as it was when it went to
// sleep; a message makes it look at its timers again. If its queue is full it
// is awake anyway.
extern "C" void qv_lwip_wake_timers(void) { tcpip_try_callback([](void*) {}, nullptr); }
