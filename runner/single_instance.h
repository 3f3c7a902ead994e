// What a later launch does: find the running copy's window, hand it the
// command-line tail and bring it to the front.
#pragma once

#include <windows.h>

// Held by the first copy for its whole run; machine-wide.
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Global\\TessaryAppSingleInstance";

// The running copy's top-level window, or null: by class and the title
// "tessary" or "Tessary", else the first window of the class whose title
// contains "tessary" in any letter case.
HWND FindRunningWindow();

// The EnumWindows callback of FindRunningWindow; `result_slot` is the address
// of the HWND that receives the match.
BOOL CALLBACK MatchRunningWindow(HWND window, LPARAM result_slot);

// Sends `tail` (NUL-terminated) to `target` as a hand-off and waits up to
// 5000 ms for it to be handled; the outcome is not looked at.
void HandOffCommandLine(HWND target, const wchar_t* tail);

// Restores `target` if minimised, raises, focuses and flashes it.
void BringToFront(HWND target);
