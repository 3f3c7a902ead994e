#include "later_copy.h"

#include <winutil/environment.h>
#include <winutil/unique_resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "hand_off.h"
#include "window_class.h"

namespace {

// How often a later copy looks again for a window while none is there (the
// running copy is closing, or its successor is starting).
constexpr DWORD kLookAgainMs = 100;
// How long a later copy waits for its activation calls before it exits.
constexpr DWORD kActivationWaitMs = 1000;

// Whether this thread now owns the name: its owner ended (the mutex is
// abandoned) or let it go. Ownership is what makes a copy the first one.
bool TakeOverName(HANDLE mutex, DWORD wait_ms) {
  if (mutex == nullptr) return false;
  const DWORD woke = ::WaitForSingleObject(mutex, wait_ms);
  return woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED;
}

DWORD Remaining(ULONGLONG deadline) {
  const ULONGLONG now = ::GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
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
    if (TakeOverName(mutex, 0)) return LaterCopyOutcome::kFirstCopy;
    if (HWND window = FindRunningWindow()) {
      found_once = true;
      *running = window;
      if (*tail == L'\0') return LaterCopyOutcome::kHandedOff;
      const DWORD left = Remaining(deadline);
      if (left == 0) return LaterCopyOutcome::kGaveUp;
      // One wait for the whole remaining time, not short tries: a try that
      // timed out may still be handled later, and a second one would then
      // hand the same tail over twice.
      if (HandOffCommandLine(window, tail, left)) return LaterCopyOutcome::kHandedOff;
    } else if (!found_once && ::FindWindowW(kWindowClassName, nullptr) != nullptr) {
      // A window of the host's class whose title no longer names the app:
      // not one to hand anything to. Nothing is sent.
      return LaterCopyOutcome::kNoRunningCopy;
    }
    // Refused, or no window: the running copy is closing, or still starting
    // (no window of the class anywhere yet: two files opened at once). A
    // closing copy's end makes this process the owner of the name, unless
    // another waiting copy takes it first and opens a window of its own.
    const DWORD left = Remaining(deadline);
    if (left == 0) return LaterCopyOutcome::kGaveUp;
    if (TakeOverName(mutex, std::min(left, kLookAgainMs))) return LaterCopyOutcome::kFirstCopy;
  }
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

void ReportHandOffGaveUp(DWORD wait_ms) {
  const std::wstring line =
      L"tessary: the running copy did not take this launch's arguments within " +
      std::to_wstring(wait_ms) + L" ms; giving up\n";
  ::OutputDebugStringW(line.c_str());
  std::fputws(line.c_str(), stderr);
  std::fflush(stderr);
}
