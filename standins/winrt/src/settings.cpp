/*
 * Reads one string value from the registry in two steps, first its size and then its text, leaving
 * the caller's string untouched on failure.
 */
#include "settings.h"

#include <windows.h>

#include <cwchar>

namespace winrt_standin {
namespace {
constexpr wchar_t kSettingsKey[] = L"Software\\Tessary\\WinrtStandIn";
}  // namespace

bool ReadSetting(const wchar_t* name, std::wstring* value) {
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
    return false;
  }
  // One spare character guarantees a terminator: "abc" stored in 8 bytes gets 5 characters.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, text.data(),
                     &size) != ERROR_SUCCESS) {
    return false;
  }
  text.resize(wcsnlen(text.c_str(), text.size()));
  *value = text;
  return true;
}

}  // namespace winrt_standin
