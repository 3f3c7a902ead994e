// Starting the crash road's own threads so that they are sure to run.
//
// A new thread first takes the loader lock, to tell every module that it
// exists, and only then runs its own code. A thread that has not got past
// that step when another thread takes the lock for good (a DllMain that
// never returns) never runs at all; on a busy machine that step can lag
// its creation by a long time. So the hooks' threads are waited for until
// they run.
#pragma once

#include <windows.h>

#include <atomic>

namespace tessary_error_sdk {

// Long enough for a thread's start on a machine loaded many times over,
// short enough that an install inside a module's start (where the new
// thread cannot run before the caller returns) is not held for long.
inline constexpr DWORD kThreadStartBound = 10000;

// Starts `procedure` with `running` as its argument; the procedure sets
// `running` first. Waits until it has, at most kThreadStartBound. Answers
// the thread's id, or 0 when it could not be created. A thread that has
// not begun by then is kept: it may still begin later.
DWORD StartRunningThread(LPTHREAD_START_ROUTINE procedure, SIZE_T stack_reservation,
                         std::atomic<bool>* running) noexcept;

// What such a procedure does first.
inline void MarkRunning(void* running) noexcept {
  static_cast<std::atomic<bool>*>(running)->store(true);
}

}  // namespace tessary_error_sdk
