// The record a later launch sends the running copy's window: its command-line
// tail as UTF-16 with a NUL unit, in a WM_COPYDATA message.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The COPYDATASTRUCT dwData that marks a forwarded command line.
inline constexpr ULONG_PTR kHandOffDataId = 1124;

// The hand-off's text, or none when the record is no hand-off (another
// dwData, no record or no data). The text ends at the first NUL unit within
// cbData bytes, or, without one, takes the whole data; a trailing odd byte is
// not part of any unit. Nothing past cbData bytes is read.
std::optional<std::wstring_view> ReadHandOffText(const COPYDATASTRUCT* record);

// The text as UTF-8 for the Dart program. Invalid UTF-16 is replaced, not
// refused, so the Dart program still learns that a launch happened.
std::string HandOffTextToUtf8(std::wstring_view text);
