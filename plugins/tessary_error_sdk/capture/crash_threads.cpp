#include "crash_threads.h"

#include <atomic>

namespace tessary_error_sdk {
namespace {

// Room for the symbol handler, the walk and the minidump writer.
constexpr SIZE_T kWorkerStack = 1 << 20;
// The watchdog formats and writes the report without the capture from
// static memory.
constexpr SIZE_T kWatchdogStack = 64 * 1024;

// One started thread: its id once created, and whether it has begun.
struct CrashThread {
  std::atomic<DWORD> id{0};
  std::atomic<bool> running{false};

  bool runs() const noexcept { return id.load() != 0 && running.load(); }
};

CrashThread g_worker;
CrashThread g_watchdog;
std::atomic<bool> g_started{false};

// Both events live as long as the process: each thread waits on its own
// until the process ends, so neither is ever closed.
HANDLE g_job_ready = nullptr;
HANDLE g_job_done = nullptr;
void (*g_job)(void*) = nullptr;
void* g_argument = nullptr;

HANDLE g_watchdog_wake = nullptr;
// The tick count at which the process ends; 0 while disarmed.
std::atomic<ULONGLONG> g_deadline{0};
std::atomic<UINT> g_exit_code{0};
std::atomic<DWORD> g_bound{0};
void (*g_at_bound)() noexcept = nullptr;

// Starts `procedure` with `thread` as its argument and waits, at most
// kThreadStartBound, until the procedure has marked it running. A thread
// that has not begun by then is kept: it may still begin later.
bool Start(LPTHREAD_START_ROUTINE procedure, SIZE_T stack_reservation,
           CrashThread* thread) noexcept {
  DWORD id = 0;
  HANDLE handle = ::CreateThread(nullptr, stack_reservation, procedure, thread,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (handle == nullptr) return false;
  // Not needed to wait for the start; the thread lives as long as the process.
  ::CloseHandle(handle);
  thread->id.store(id);
  const ULONGLONG deadline = ::GetTickCount64() + kThreadStartBound;
  while (!thread->running.load() && ::GetTickCount64() < deadline) ::Sleep(1);
  return thread->running.load();
}

DWORD WINAPI WorkerThread(void* self) noexcept {
  static_cast<CrashThread*>(self)->running.store(true);
  for (;;) {
    if (::WaitForSingleObject(g_job_ready, INFINITE) != WAIT_OBJECT_0) return 1;
    g_job(g_argument);
    ::SetEvent(g_job_done);
  }
}

DWORD WINAPI WatchdogThread(void* self) noexcept {
  static_cast<CrashThread*>(self)->running.store(true);
  for (;;) {
    const ULONGLONG deadline = g_deadline.load();
    DWORD wait = INFINITE;
    if (deadline != 0) {
      const ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) {
        // The capture did not finish: its report, as far as it got, then
        // the end without the loader lock, keeping every file written.
        if (g_at_bound != nullptr) g_at_bound();
        ::TerminateProcess(::GetCurrentProcess(), g_exit_code.load());
        return 0;
      }
      wait = static_cast<DWORD>(deadline - now);
    }
    ::WaitForSingleObject(g_watchdog_wake, wait);
  }
}

}  // namespace

bool StartCrashThreads(void (*at_bound)() noexcept) noexcept {
  if (g_started.exchange(true)) return g_worker.runs() && g_watchdog.runs();
  g_at_bound = at_bound;
  g_watchdog_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_job_ready = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_job_done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_watchdog_wake == nullptr || g_job_ready == nullptr || g_job_done == nullptr) return false;
  const bool watchdog = Start(&WatchdogThread, kWatchdogStack, &g_watchdog);
  const bool worker = Start(&WorkerThread, kWorkerStack, &g_worker);
  return watchdog && worker;
}

void RunOnCrashWorker(void (*job)(void*), void* argument) noexcept {
  // A worker that never began (its start blocked behind the loader lock)
  // would never take the job.
  if (!g_worker.runs() || OnCrashWorker()) {
    job(argument);
    return;
  }
  g_job = job;
  g_argument = argument;
  ::SetEvent(g_job_ready);
  // No limit: the watchdog ends the process should the job never return.
  ::WaitForSingleObject(g_job_done, INFINITE);
}

bool OnCrashWorker() noexcept {
  const DWORD worker = g_worker.id.load();
  return worker != 0 && worker == ::GetCurrentThreadId();
}

bool IsCrashThread(DWORD thread) noexcept {
  return thread != 0 && (thread == g_worker.id.load() || thread == g_watchdog.id.load());
}

void ArmCrashWatchdog(UINT exit_code) noexcept {
  if (g_deadline.load() != 0) return;
  const DWORD bound = g_bound.load() != 0 ? g_bound.load() : kCrashWatchdogBound;
  const UINT previous_code = g_exit_code.exchange(exit_code);
  ULONGLONG expected = 0;
  if (!g_deadline.compare_exchange_strong(expected, ::GetTickCount64() + bound)) {
    g_exit_code.store(previous_code);  // armed meanwhile by another hook: its code stays
    return;
  }
  if (g_watchdog_wake != nullptr) ::SetEvent(g_watchdog_wake);
}

void DisarmCrashWatchdog() noexcept {
  g_deadline.store(0);
  if (g_watchdog_wake != nullptr) ::SetEvent(g_watchdog_wake);
}

void SetCrashWatchdogBoundForTesting(DWORD milliseconds) noexcept { g_bound.store(milliseconds); }

}  // namespace tessary_error_sdk
