// The crash road's two threads, started with the hooks and living as long
// as the process:
// - the worker runs pieces of a capture for the hook holding the hooks'
//   lock, while the hook's thread waits: the minidump (the writer cannot
//   capture the context of the thread that calls it, and a dump written
//   from another thread shows the faulting thread with its stack), and the
//   whole capture of a stack overflow, whose thread has no stack left;
// - the watchdog bounds a capture: once a hook has armed it, the process
//   ends within the bound whatever the capture waits for. A capture can
//   block for good: the symbol handler's start, the module and
//   known-folder lookups, the minidump writer and the process's own exit
//   wait for the loader lock, which another thread may hold for ever (a
//   DllMain that never returns), and every allocation waits for a heap's
//   lock, which a thread that crashed inside the allocator holds. At the
//   bound the watchdog runs what the hooks handed it at the start (their
//   report of the capture as far as it got) and ends the process; it
//   calls nothing that takes a lock of a library.
//
// Both start at install, not in a hook: a new thread first takes the
// loader lock to tell every module that it exists, so one started while
// another thread holds that lock never runs its first instruction. For the
// same reason each is waited for until it runs.
#pragma once

#include <windows.h>

namespace tessary_error_sdk {

// How long a capture may take before the watchdog writes its report and
// ends the process. Measured under Wine, "triggerCrash" to the end of the
// app takes 2.7-2.8 s on an idle machine and 3.0-3.1 s with the machine's
// load at 12 on 15 cores (the same fault in a small program: 0.6-0.8 s);
// the load of several builds and test runs at once has stretched a capture
// seven to eight times. 20 s lets that much still finish with its dump;
// past it the report is written all the same, so the bound need not keep
// the margin the old 30 s had, and a user whose app hangs in its crash sees
// it go sooner.
inline constexpr DWORD kCrashWatchdogBound = 20000;

// Long enough for a thread's start on a machine loaded many times over,
// short enough that an install inside a module's start (where the new
// thread cannot run before the caller returns) is not held for long.
inline constexpr DWORD kThreadStartBound = 10000;

// Starts both threads (once; later calls do nothing), the watchdog to run
// `at_bound` (which must take no lock and allocate nothing) before it ends
// the process. Answers whether both run.
bool StartCrashThreads(void (*at_bound)() noexcept) noexcept;

// Runs `job(argument)` on the worker and waits for it to return; runs it on
// the calling thread when that is the worker itself or no worker runs
// (none was started, or it never began). Only the holder of the hooks'
// lock calls it, so jobs never overlap.
void RunOnCrashWorker(void (*job)(void* argument), void* argument) noexcept;

// Whether the calling thread is the worker.
bool OnCrashWorker() noexcept;

// Whether `thread` is the worker or the watchdog: threads of the crash
// road's own, left out of the minidump.
bool IsCrashThread(DWORD thread) noexcept;

// From now on the process ends with `exit_code` once the bound has passed,
// unless disarmed before. Arming an armed watchdog keeps its first deadline
// and exit code. Takes no lock and allocates nothing: a hook arms it first.
void ArmCrashWatchdog(UINT exit_code) noexcept;

// For a hook that lets the process go on (a previous filter repaired the
// fault, a breakpoint passed on).
void DisarmCrashWatchdog() noexcept;

// Another bound for the tests of a capture that never ends; 0 restores
// kCrashWatchdogBound. Takes effect at the next arming.
void SetCrashWatchdogBoundForTesting(DWORD milliseconds) noexcept;

}  // namespace tessary_error_sdk
