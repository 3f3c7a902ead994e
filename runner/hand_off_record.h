// The hand-off's wire format, both ends: a later launch sends its
// command-line tail to the running copy's window as a WM_COPYDATA record,
// and the running copy reads the tail back out of it.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

// The COPYDATASTRUCT dwData that marks a forwarded command line.
inline constexpr ULONG_PTR kHandOffDataId = 1124;

// The record for `tail` (NUL-terminated): the tail's UTF-16 units with
// their NUL unit. Points into `tail`, which must outlive it.
COPYDATASTRUCT MakeHandOffRecord(const wchar_t* tail);

// The hand-off's text, or none when the record is no hand-off (another
// dwData, no record or no data). The text ends at the first NUL unit within
// cbData bytes, or, without one, takes the whole data; a trailing odd byte is
// not part of any unit. Nothing past cbData bytes is read.
std::optional<std::wstring_view> ReadHandOffText(const COPYDATASTRUCT* record);
