// The bound on a crash capture: once a hook begins, the process ends within
// kCrashWatchdogBound whatever the capture waits for.
//
// A capture can block for good: the symbol handler's start, the module and
// known-folder lookups, the minidump writer and the process's own exit all
// wait for the loader lock, which another thread may hold for ever (a
// DllMain that never returns). The watchdog's thread is started when the
// hooks are installed, because a thread started inside a hook cannot run
// its first instruction while another thread holds that lock; it calls
// nothing but waits and TerminateProcess, which take no lock of a library.
#pragma once

#include <windows.h>

namespace tessary_error_sdk {

// A normal capture in the host (about 60 modules) takes 1.2-1.5 s under
// Wine on an idle machine, most of it the stack walk; a machine loaded
// seven or eight times over its cores stretches that about as many times,
// to some 10 s. The bound is three times that, so a slow capture is never
// cut short, and still short enough that a user whose app hangs in its
// crash sees it go.
inline constexpr DWORD kCrashWatchdogBound = 30000;

// Starts the watchdog's thread (once; later calls do nothing). Answers
// whether it runs.
bool StartCrashWatchdog() noexcept;

// From now on the process ends with `exit_code` by TerminateProcess once the
// bound has passed, unless disarmed before. Arming an armed watchdog keeps
// its first deadline and exit code.
void ArmCrashWatchdog(UINT exit_code) noexcept;

// For a hook that lets the process go on (a previous filter repaired the
// fault, a breakpoint passed on).
void DisarmCrashWatchdog() noexcept;

// Another bound for the tests of a capture that never ends; 0 restores
// kCrashWatchdogBound. Takes effect at the next arming.
void SetCrashWatchdogBoundForTesting(DWORD milliseconds) noexcept;

}  // namespace tessary_error_sdk
