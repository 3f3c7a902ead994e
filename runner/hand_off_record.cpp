/*
 * Packs a command-line tail into a WM_COPYDATA record and reads it back, copying no text either
 * way.
 */
#include "hand_off_record.h"

#include <cwchar>

COPYDATASTRUCT MakeHandOffRecord(const wchar_t* tail) {
  COPYDATASTRUCT record{};
  record.dwData = kHandOffDataId;
  // Bytes, not units: "a.pdf" gives (5 + 1) * 2 = 12.
  record.cbData = static_cast<DWORD>((std::wcslen(tail) + 1) * sizeof(wchar_t));
  // The receiver only reads the data; the field is not const-qualified.
  record.lpData = const_cast<wchar_t*>(tail);
  return record;
}

std::optional<std::wstring_view> ReadHandOffText(const COPYDATASTRUCT* record) {
  if (record == nullptr || record->dwData != kHandOffDataId || record->lpData == nullptr) {
    return std::nullopt;
  }
  const auto* units = static_cast<const wchar_t*>(record->lpData);
  const size_t available = record->cbData / sizeof(wchar_t);
  size_t length = 0;
  while (length < available && units[length] != L'\0') ++length;
  // Borrows the sender's data, valid only while WM_COPYDATA is being handled; a lone NUL gives an
  // empty view, not nullopt.
  return std::wstring_view(units, length);
}
