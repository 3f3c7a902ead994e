#include "later_copy.h"

#include <winutil/environment.h>
#include <winutil/unique_resource.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

#include "hand_off_record.h"
#include "window_class.h"

namespace {

// How often a later copy looks again for a window while none is there (the
// running copy is closing, or its successor is starting).
constexpr DWORD kLookAgainMs = 100;
// How long a later copy waits for its activation calls before it exits.
constexpr DWORD kActivationWaitMs = 1000;
// The class name and title buffers of MatchRunningWindow, in UTF-16 units.
constexpr int kTextUnits = 256;

// Whether this thread now owns the single-instance mutex, waiting up to
// `wait_ms`: its owner ended (the mutex is abandoned) or let it go.
// Ownership is what makes a copy the first one.
bool TakeSingleInstanceMutex(HANDLE mutex, DWORD wait_ms) {
  if (mutex == nullptr) return false;
  const DWORD woke = ::WaitForSingleObject(mutex, wait_ms);
  return woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED;
}

DWORD Remaining(ULONGLONG deadline) {
  const ULONGLONG now = ::GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// One line on the debug output, and on standard error when there is a
// console, saying why this later copy gave up.
void ReportHandOffGaveUp(DWORD wait_ms) {
  const std::wstring line =
      L"tessary: the running copy did not take this launch's arguments within " +
      std::to_wstring(wait_ms) + L" ms; giving up\n";
  ::OutputDebugStringW(line.c_str());
  std::fputws(line.c_str(), stderr);
  std::fflush(stderr);
}

// What the activation thread works on. It lives for the whole process (one
// activation per later copy), as the thread may outlast the wait for it.
struct Activation {
  HWND target = nullptr;
  winutil::UniqueHandle done;
};
Activation g_activation;

DWORD WINAPI ActivationThread(void* activation) noexcept {
  auto* work = static_cast<Activation*>(activation);
  BringToFront(work->target);
  // Said here, not by the thread's end: the process need not wait for the
  // thread's detach from every loaded module.
  ::SetEvent(work->done.get());
  return 0;
}

}  // namespace

std::optional<int> RunLaterCopy(HANDLE mutex, const wchar_t* tail) {
  HWND running = nullptr;
  const DWORD wait_ms = HandOffWaitMs();
  switch (HandOverToRunningCopy(mutex, tail, wait_ms, &running)) {
    case LaterCopyOutcome::kHandedOff:
      BringToFrontWithoutWaiting(running);
      return 0;
    case LaterCopyOutcome::kNoRunningCopy:
      return 0;
    case LaterCopyOutcome::kFirstCopy:
      // This launch does what a first one does, with its own arguments.
      return std::nullopt;
    case LaterCopyOutcome::kGaveUp:
      ReportHandOffGaveUp(wait_ms);
      return kHandOffGaveUpExitCode;
  }
  return 0;
}

DWORD HandOffWaitMs() {
  const std::optional<std::wstring> text =
      winutil::ReadEnvironmentVariable(L"TESSARY_HAND_OFF_WAIT_MS");
  if (!text || text->empty() || text->size() > 9) return kHandOffWaitMs;
  DWORD value = 0;
  for (wchar_t unit : *text) {
    if (unit < L'0' || unit > L'9') return kHandOffWaitMs;
    value = value * 10 + static_cast<DWORD>(unit - L'0');
  }
  return value >= 1 && value <= kHandOffWaitMs ? value : kHandOffWaitMs;
}

LaterCopyOutcome HandOverToRunningCopy(HANDLE mutex, const wchar_t* tail, DWORD wait_ms,
                                       HWND* running) {
  const ULONGLONG deadline = ::GetTickCount64() + wait_ms;
  bool found_once = false;
  for (;;) {
    if (TakeSingleInstanceMutex(mutex, 0)) return LaterCopyOutcome::kFirstCopy;
    if (HWND window = FindRunningWindow()) {
      found_once = true;
      *running = window;
      if (*tail == L'\0') return LaterCopyOutcome::kHandedOff;
      const DWORD left = Remaining(deadline);
      if (left == 0) return LaterCopyOutcome::kGaveUp;
      // One wait for the whole remaining time, not short tries: a try that
      // timed out may still be handled later, and a second one would then
      // hand the same tail over twice.
      if (SendHandOffRecord(window, tail, left)) return LaterCopyOutcome::kHandedOff;
    } else if (!found_once && ::FindWindowW(kWindowClassName, nullptr) != nullptr) {
      // A window of the host's class whose title no longer names the app:
      // not one to hand anything to. Nothing is sent.
      return LaterCopyOutcome::kNoRunningCopy;
    }
    // Refused, or no window: the running copy is closing, or still starting
    // (no window of the class anywhere yet: two files opened at once). A
    // closing copy's end makes this process the owner of the mutex, unless
    // another waiting copy takes it first and opens a window of its own.
    const DWORD left = Remaining(deadline);
    if (left == 0) return LaterCopyOutcome::kGaveUp;
    if (TakeSingleInstanceMutex(mutex, std::min(left, kLookAgainMs))) {
      return LaterCopyOutcome::kFirstCopy;
    }
  }
}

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

bool SendHandOffRecord(HWND target, const wchar_t* tail, DWORD timeout_ms) {
  COPYDATASTRUCT record = MakeHandOffRecord(tail);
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

void BringToFrontWithoutWaiting(HWND target) {
  g_activation.target = target;
  g_activation.done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!g_activation.done) return;
  winutil::UniqueHandle thread(
      ::CreateThread(nullptr, 0, &ActivationThread, &g_activation, 0, nullptr));
  if (!thread) return;
  // The calls that are still waiting end with the process; those made have
  // had their effect or will have it once the running copy reads them.
  ::WaitForSingleObject(g_activation.done.get(), kActivationWaitMs);
}
