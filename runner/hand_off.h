// The single-instance hand-off, both ends: a later launch finds the running
// copy's window, sends it its command-line tail as a WM_COPYDATA record and
// brings it to the front; the running copy reads the record back.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

// Held by the first copy for its whole run; machine-wide.
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Global\\TessaryAppSingleInstance";

// The COPYDATASTRUCT dwData that marks a forwarded command line.
inline constexpr ULONG_PTR kHandOffDataId = 1124;

// --- the later launch -------------------------------------------------------

// The running copy's top-level window, or null: by class and the title
// "tessary" or "Tessary", else the first window of the class whose title
// contains "tessary" in any letter case.
HWND FindRunningWindow();

// The EnumWindows callback of FindRunningWindow; `result_slot` is the address
// of the HWND that receives the match.
BOOL CALLBACK MatchRunningWindow(HWND window, LPARAM result_slot) noexcept;

// Sends `tail` (NUL-terminated) to `target` as a hand-off record, with its
// NUL unit, and waits up to `timeout_ms` for it to be handled. True only when
// the running copy answered that it took the tail; false when it refused it,
// its window went away first, or the time ran out (then it may still take
// it later: a sent message is not withdrawn).
bool HandOffCommandLine(HWND target, const wchar_t* tail, DWORD timeout_ms);

// Restores `target` if minimised, raises, focuses and flashes it. Calls
// that reach another thread's window wait for that thread.
void BringToFront(HWND target);

// --- the running copy -------------------------------------------------------

// The hand-off's text, or none when the record is no hand-off (another
// dwData, no record or no data). The text ends at the first NUL unit within
// cbData bytes, or, without one, takes the whole data; a trailing odd byte is
// not part of any unit. Nothing past cbData bytes is read.
std::optional<std::wstring_view> ReadHandOffText(const COPYDATASTRUCT* record);
