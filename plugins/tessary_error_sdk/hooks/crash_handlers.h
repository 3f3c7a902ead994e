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

// The last hardware fault each thread met, kept from the first moment the
// system reports it, for the signal hook.
//
// The runtime turns an access violation, an illegal instruction or a divide
// fault into SIGSEGV, SIGILL or SIGFPE, and its signal handler would find
// the fault's record and context through the runtime's own slot; under Wine
// that slot is empty. A vectored handler of ours sees every exception first,
// so it keeps a copy per thread, and the signal hook takes it back.
//
// The copies live in a fixed table claimed per thread: keeping one takes no
// lock, no heap and no call into a library, since it happens inside the
// fault's dispatch, when the heap or a lock may be what broke. A thread
// holds its slot until it takes its fault back (answered or not); with
// every slot held, a further thread keeps nothing.

// The signal the runtime raises for a structured-exception code (SIGSEGV,
// SIGILL, SIGFPE), or 0 for a code it passes on.
int SignalForException(DWORD code) noexcept;

// Keeps a copy of `exception` for the calling thread when its code is one
// the runtime turns into a signal; others are ignored.
void KeepFault(const EXCEPTION_POINTERS& exception) noexcept;

// The calling thread's kept fault, if the runtime raises `signal_number` for
// it and its dispatch may still be under way (the fault's stack pointer lies
// in this thread's stack above the caller's frame); forgotten once taken.
// So a fault that a handler repaired deeper in the stack is not answered
// for a signal raised later by hand; one repaired higher up than the later
// signal's frame cannot be told apart.
bool TakeKeptFault(int signal_number, EXCEPTION_RECORD* record, CONTEXT* context) noexcept;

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

}  // namespace tessary_error_sdk
