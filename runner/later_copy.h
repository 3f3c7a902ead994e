// What a later launch does, all of it: it finds the running copy's window,
// sends it the command-line tail and keeps the tail until that copy has
// taken it, however long its platform thread is busy; it brings the window
// to the front; and it takes the running copy's place when that copy ends
// first.
#pragma once

#include <windows.h>

#include <optional>

// The single-instance mutex: held by the first copy for its whole run;
// machine-wide.
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Global\\TessaryAppSingleInstance";

// The longest a later copy waits for the running copy to take its tail. A
// recognition of a large page keeps the platform thread busy for tens of
// seconds on a slow machine, and a user may open files while several run
// one after the other; ten minutes covers many of them, while a copy whose
// thread is stuck for good does not keep later launches waiting forever.
inline constexpr DWORD kHandOffWaitMs = 10 * 60 * 1000;

// The process exit code of a later copy that gave up waiting.
inline constexpr int kHandOffGaveUpExitCode = 2;

// The later copy's whole run, for `tail`, with `mutex` this process's handle
// to the single-instance mutex (may be null): answers the process's exit
// code (0, or kHandOffGaveUpExitCode), or none when the running copy ended
// first and this process now owns the mutex, so it runs as the first copy.
std::optional<int> RunLaterCopy(HANDLE mutex, const wchar_t* tail);

// The wait bound: kHandOffWaitMs, or a shorter one from the variable
// TESSARY_HAND_OFF_WAIT_MS (decimal milliseconds, 1 to kHandOffWaitMs; any
// other value is ignored), so that tests of a copy that never answers stay
// short.
DWORD HandOffWaitMs();

enum class LaterCopyOutcome {
  kHandedOff,      // the running copy took the tail (an empty tail: none is sent)
  kNoRunningCopy,  // only windows whose titles do not name the app: nothing was sent
  kFirstCopy,      // the running copy ended first: this process now owns the mutex
  kGaveUp,         // the bound ran out before the running copy took the tail
};

// The loop of RunLaterCopy. The tail is sent once to the running copy's
// window and waited for up to `wait_ms`; it is sent again only when that copy
// demonstrably did not take it (it refused it, or its window went away), so
// it arrives once. While there is no window (the running copy is starting,
// or closing) the mutex is watched: its owner ending makes this process its
// owner (kFirstCopy), and the owner's window, once there, gets the tail.
// `running` receives the window that took it.
LaterCopyOutcome HandOverToRunningCopy(HANDLE mutex, const wchar_t* tail, DWORD wait_ms,
                                       HWND* running);

// The running copy's top-level window, or null: by class and the title
// "tessary" or "Tessary", else the first window of the class whose title
// contains "tessary" in any letter case.
HWND FindRunningWindow();

// The EnumWindows callback of FindRunningWindow; `result_slot` is the address
// of the HWND that receives the match.
BOOL CALLBACK MatchRunningWindow(HWND window, LPARAM result_slot) noexcept;

// Sends `tail` (NUL-terminated) to `target` as one hand-off record and waits
// up to `timeout_ms` for it to be handled. True only when the running copy
// answered that it took the tail; false when it refused it, its window went
// away first, or the time ran out (then it may still take it later: a sent
// message is not withdrawn).
bool SendHandOffRecord(HWND target, const wchar_t* tail, DWORD timeout_ms);

// Restores `target` if minimised, raises, focuses and flashes it. Calls
// that reach another thread's window wait for that thread.
void BringToFront(HWND target);

// BringToFront on a thread of its own, waited for a short while only: a
// running copy busy again would hold a later copy that waits for it.
void BringToFrontWithoutWaiting(HWND target);
