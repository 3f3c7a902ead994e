// A later launch's whole part: it keeps its command-line tail until the
// running copy has taken it, however long that copy's platform thread is
// busy, and takes the running copy's place when that copy ends first.
#pragma once

#include <windows.h>

// The longest a later copy waits for the running copy to take its tail. A
// recognition of a large page keeps the platform thread busy for tens of
// seconds on a slow machine, and a user may open files while several run
// one after the other; ten minutes covers many of them, while a copy whose
// thread is stuck for good does not keep later launches waiting forever.
inline constexpr DWORD kHandOffWaitMs = 10 * 60 * 1000;

// The process exit code of a later copy that gave up waiting.
inline constexpr int kHandOffGaveUpExitCode = 2;

// The wait bound: kHandOffWaitMs, or a shorter one from the variable
// TESSARY_HAND_OFF_WAIT_MS (decimal milliseconds, 1 to kHandOffWaitMs; any
// other value is ignored), so that tests of a copy that never answers stay
// short.
DWORD HandOffWaitMs();

enum class LaterCopyOutcome {
  kHandedOff,      // the running copy took the tail (an empty tail: none is sent)
  kNoRunningCopy,  // only windows whose titles do not name the app: nothing was sent
  kFirstCopy,      // the running copy ended first: this process now owns the name
  kGaveUp,         // the bound ran out before the running copy took the tail
};

// Hands `tail` to the running copy. `mutex` is this process's handle to the
// single-instance name (may be null). The tail is sent once to the running
// copy's window and waited for up to the bound; it is sent again only when
// that copy demonstrably did not take it (it refused it, or its window went
// away), so it arrives once. While there is no window (the running copy is
// starting, or closing) the name is watched: its owner ending makes this
// process its owner (kFirstCopy), and the owner's window, once there, gets
// the tail. `running` receives the window that took it.
LaterCopyOutcome HandOverToRunningCopy(HANDLE mutex, const wchar_t* tail, DWORD wait_ms,
                                       HWND* running);

// BringToFront on a thread of its own, waited for a short while only: a
// running copy busy again would hold a later copy that waits for it.
void BringToFrontWithoutWaiting(HWND target);

// One line on the debug output, and on standard error when there is a
// console, saying why this later copy gave up.
void ReportHandOffGaveUp(DWORD wait_ms);
