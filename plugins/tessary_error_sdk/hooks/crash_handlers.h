// The process-wide crash hooks: an unhandled-exception filter, a signal
// handler, a pure-call handler and an invalid-parameter handler. Each turns
// a fatal fault into a minidump and a crash report, then lets the process
// end the way the fault demands.
//
// One fault leaves one report. A hook entered again on the thread that is
// already reporting (a fault inside a hook, the SIGABRT of the abort that
// ends the pure-call hook, the start-up filter handing the fault on to the
// signal handler) writes nothing more and ends the process at once.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tessary_error_sdk {

// Installs the four hooks, once per process; later calls do nothing.
void InstallCrashHandlers();

LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS* exception) noexcept;
void __cdecl SignalHandler(int signal_number) noexcept;
[[noreturn]] void __cdecl PureCallHandler() noexcept;
[[noreturn]] void __cdecl InvalidParameterHandler(const wchar_t* expression,
                                                  const wchar_t* function, const wchar_t* file,
                                                  unsigned int line,
                                                  std::uintptr_t reserved) noexcept;

// A non-recursive lock that needs no start-up and takes no heap: a slim
// reader/writer lock held exclusively. (The runtime's mutex may allocate
// on first use, and the heap may be what broke.)
class HookLock {
 public:
  void lock() noexcept { ::AcquireSRWLockExclusive(&lock_); }
  bool try_lock() noexcept { return ::TryAcquireSRWLockExclusive(&lock_) != FALSE; }
  void unlock() noexcept { ::ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

// Held by a hook from just after its first step (arming the watchdog) until
// it ends the process (or returns, when a previous filter lets the process
// go on).
extern HookLock CrashHandlerMutex;

// The filter in place before the first install (under mingw-w64, the
// executable's start-up filter); null when there was none.
extern LPTOP_LEVEL_EXCEPTION_FILTER PreviousUnhandledFilter;

// The report writer, replaceable so a test can make it fault. `thread_id`
// is the faulting thread's, `id` the report's. Null restores
// WriteCrashReport.
using CrashReportWriter = void (*)(const std::string& message, const std::string& stack,
                                   const std::string& minidump_path, DWORD thread_id,
                                   std::uint64_t id);
void SetCrashReportWriterForTesting(CrashReportWriter writer);

}  // namespace tessary_error_sdk
