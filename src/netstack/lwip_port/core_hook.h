// What runs right after a thread releases lwIP's core lock. The stack's
// output only queues packets while the lock is held (sealing them is cheap);
// the hook sends them once the lock is free, so no thread waits for the core
// lock behind a system call.
#pragma once

namespace qv::netstack {

// The hook runs on the releasing thread after the release, once per release
// that follows markOutputPending() on that thread. Null: nothing runs.
void setAfterUnlockHook(void (*hook)());
// Called under the core lock by code that queued output.
void markOutputPending();
// True while the calling thread holds the core lock (it is not recursive:
// such a thread must not take it again).
bool coreLockHeldHere();

}  // namespace qv::netstack
