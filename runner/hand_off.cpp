#include "hand_off.h"

#include <winutil/utf8.h>

std::optional<std::wstring_view> ReadHandOffText(const COPYDATASTRUCT* record) {
  if (record == nullptr || record->dwData != kHandOffDataId || record->lpData == nullptr) {
    return std::nullopt;
  }
  const auto* units = static_cast<const wchar_t*>(record->lpData);
  const size_t available = record->cbData / sizeof(wchar_t);
  size_t length = 0;
  while (length < available && units[length] != L'\0') ++length;
  return std::wstring_view(units, length);
}

std::string HandOffTextToUtf8(std::wstring_view text) { return winutil::Utf16ToUtf8(text); }
