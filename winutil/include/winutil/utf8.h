// UTF-16 to UTF-8 with the system's UTF-8 code page, replacing what is not
// valid UTF-16 (unpaired surrogates) rather than refusing it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace winutil {

inline std::string Utf16ToUtf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace winutil
