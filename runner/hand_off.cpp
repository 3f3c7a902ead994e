#include "hand_off.h"

#include <cwchar>
#include <cwctype>

#include "window_class.h"

namespace {

constexpr int kTextUnits = 256;

}  // namespace

HWND FindRunningWindow() {
  HWND window = ::FindWindowW(kWindowClassName, L"tessary");
  if (window == nullptr) window = ::FindWindowW(kWindowClassName, L"Tessary");
  if (window == nullptr) {
    // The Dart program may have retitled its window.
    ::EnumWindows(&MatchRunningWindow, reinterpret_cast<LPARAM>(&window));
  }
  return window;
}

BOOL CALLBACK MatchRunningWindow(HWND window, LPARAM result_slot) noexcept {
  wchar_t class_name[kTextUnits] = {};
  wchar_t title[kTextUnits] = {};
  ::GetClassNameW(window, class_name, kTextUnits);
  ::GetWindowTextW(window, title, kTextUnits);
  if (std::wcscmp(class_name, kWindowClassName) != 0) return TRUE;
  for (wchar_t* unit = title; *unit != L'\0'; ++unit) {
    *unit = static_cast<wchar_t>(std::towlower(*unit));
  }
  if (std::wcsstr(title, L"tessary") == nullptr) return TRUE;
  *reinterpret_cast<HWND*>(result_slot) = window;
  return FALSE;
}

bool HandOffCommandLine(HWND target, const wchar_t* tail, DWORD timeout_ms) {
  COPYDATASTRUCT record{};
  record.dwData = kHandOffDataId;
  record.cbData = static_cast<DWORD>((std::wcslen(tail) + 1) * sizeof(wchar_t));
  // The receiver only reads the data; the field is not const-qualified.
  record.lpData = const_cast<wchar_t*>(tail);
  DWORD_PTR reply = 0;
  // No SMTO_ABORTIFHUNG: a copy busy with long work on its platform thread
  // looks hung to the system, yet takes the tail once that work is done.
  const LRESULT sent = ::SendMessageTimeoutW(
      target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_BLOCK, timeout_ms, &reply);
  return sent != 0 && reply != 0;
}

void BringToFront(HWND target) {
  HWND foreground = ::GetForegroundWindow();
  const DWORD foreground_thread =
      foreground != nullptr ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
  const DWORD this_thread = ::GetCurrentThreadId();
  // Sharing the foreground thread's input state lets this process move the
  // foreground to the running copy.
  const bool attach = foreground_thread != 0 && foreground_thread != this_thread;
  if (attach) ::AttachThreadInput(this_thread, foreground_thread, TRUE);
  if (::IsIconic(target)) ::ShowWindow(target, SW_RESTORE);
  ::SetForegroundWindow(target);
  ::BringWindowToTop(target);
  ::SetFocus(target);
  if (attach) ::AttachThreadInput(this_thread, foreground_thread, FALSE);

  FLASHWINFO flash{};
  flash.cbSize = sizeof(flash);
  flash.hwnd = target;
  flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  flash.uCount = 3;
  flash.dwTimeout = 0;
  static_assert(sizeof(FLASHWINFO) == 32, "the flash request is 32 bytes on x64");
  ::FlashWindowEx(&flash);
  ::ShowWindow(target, SW_SHOW);
}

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
