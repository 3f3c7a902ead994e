#include "crash_watchdog.h"

#include <atomic>

#include "running_thread.h"

namespace tessary_error_sdk {
namespace {

// Both live as long as the process: the thread waits on the event until the
// process ends, so neither is ever closed.
HANDLE g_wake = nullptr;
std::atomic<bool> g_started{false};
std::atomic<bool> g_running{false};

// The tick count at which the process ends; 0 while disarmed.
std::atomic<ULONGLONG> g_deadline{0};
std::atomic<UINT> g_exit_code{0};
std::atomic<DWORD> g_bound{0};

DWORD WINAPI WatchdogThread(void* running) noexcept {
  MarkRunning(running);
  for (;;) {
    const ULONGLONG deadline = g_deadline.load();
    DWORD wait = INFINITE;
    if (deadline != 0) {
      const ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) {
        // Ends the process without the loader lock, keeping every file
        // the capture had written.
        ::TerminateProcess(::GetCurrentProcess(), g_exit_code.load());
        return 0;
      }
      wait = static_cast<DWORD>(deadline - now);
    }
    ::WaitForSingleObject(g_wake, wait);
  }
}

}  // namespace

bool StartCrashWatchdog() noexcept {
  if (g_started.exchange(true)) return g_wake != nullptr;
  g_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_wake == nullptr) return false;
  // Small: the thread only waits.
  return StartRunningThread(&WatchdogThread, 64 * 1024, &g_running) != 0;
}

void ArmCrashWatchdog(UINT exit_code) noexcept {
  if (g_deadline.load() != 0) return;
  const DWORD bound = g_bound.load() != 0 ? g_bound.load() : kCrashWatchdogBound;
  g_exit_code.store(exit_code);
  ULONGLONG expected = 0;
  if (g_deadline.compare_exchange_strong(expected, ::GetTickCount64() + bound) &&
      g_wake != nullptr) {
    ::SetEvent(g_wake);
  }
}

void DisarmCrashWatchdog() noexcept {
  g_deadline.store(0);
  if (g_wake != nullptr) ::SetEvent(g_wake);
}

void SetCrashWatchdogBoundForTesting(DWORD milliseconds) noexcept { g_bound.store(milliseconds); }

}  // namespace tessary_error_sdk
