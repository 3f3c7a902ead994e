/*
 * Resolves a long path through the system first, then picks the prefix from how the resolved path
 * begins; a failed resolution hands back the input.
 */
#include "long_path.h"

#include <windows.h>

namespace tessary_error_sdk {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // The sizing call counts the terminating null and this one does not, so success is below
  // `needed`; another thread changing the current directory in between can make it larger.
  if (length == 0 || length >= needed) return std::wstring();
  full.resize(length);
  return full;
}

std::wstring LongPathForm(std::wstring_view path) {
  std::wstring given(path);
  if (given.size() < kLongPathThreshold || StartsWith(given, L"\\\\?\\") ||
      StartsWith(given, L"\\\\.\\")) {
    return given;
  }
  const std::wstring full = FullPath(given);
  if (full.empty()) return given;
  // The two leading backslashes are dropped: \\server\share\a becomes \\?\UNC\server\share\a.
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace tessary_error_sdk
