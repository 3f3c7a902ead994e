#include "hand_off.h"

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

std::string HandOffTextToUtf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}
