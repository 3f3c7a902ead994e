/*
 * Turns a long path into its absolute, prefixed form: one call asks for the size, a second fills
 * the buffer.
 */
#include "long_path.h"

#include <windows.h>

namespace tessary_error_sdk {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring LongPathForm(std::wstring_view path) {
  std::wstring given(path);
  if (given.size() < kLongPathThreshold || StartsWith(given, L"\\\\?\\") ||
      StartsWith(given, L"\\\\.\\")) {
    return given;
  }
  const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return given;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
  // Success leaves the zero uncounted, so needed or more means the path grew between the calls.
  if (length == 0 || length >= needed) return given;
  full.resize(length);
  // \\server\share\a becomes \\?\UNC\server\share\a.
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace tessary_error_sdk
