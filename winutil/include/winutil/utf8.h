// UTF-16 to UTF-8 with the system's UTF-8 code page, in the forms the
// product needs: one that replaces what is not valid UTF-16 (also in a
// form that never throws) and one that refuses it.
#pragma once

#include <windows.h>

#include <cwchar>
#include <new>
#include <string>
#include <string_view>

namespace winutil {

// Replaces unpaired surrogates with U+FFFD and keeps the rest, so a text
// that is not quite UTF-16 (a hand-off, a path) still gets through.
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

// The replacing form for code that must not throw (a crash hook, a method
// handler): empty for an empty text, and when memory runs out.
inline std::string WideToUtf8(std::wstring_view text) noexcept {
  try {
    return Utf16ToUtf8(text);
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

// NUL-terminated UTF-16 to UTF-8, refusing invalid UTF-16: no text, an empty
// text and one with an unpaired surrogate all give "", so a caller can keep
// the text's place without passing on something it was not given.
inline std::string Utf16ToUtf8Strict(const wchar_t* text) {
  if (text == nullptr) return std::string();
  const int size =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) -
      1;
  if (size <= 0) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                              static_cast<int>(std::wcslen(text)), utf8.data(),
                                              size, nullptr, nullptr);
  if (converted == 0) return std::string();
  return utf8;
}

}  // namespace winutil
