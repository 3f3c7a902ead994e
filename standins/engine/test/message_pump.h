// Runs the calling thread's message loop in tests until a condition holds.
#pragma once

#include <windows.h>

#include <functional>

namespace tessary_engine {

// True once `done()` holds; false after `timeout_ms` without it.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 5000) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > timeout_ms) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Pumps until every message posted to this thread before the call has been
// dispatched, and with them every engine task queued before it (and the
// tasks those queued while they ran), for tests that check that something
// did not happen. The fact it waits on: a marker posted behind them comes
// out of the queue. False if it did not within `timeout_ms`.
inline bool PumpPostedMessages(DWORD timeout_ms = 5000) {
  static const UINT marker = ::RegisterWindowMessageW(L"TessaryEngineTestPumpMarker");
  static LPARAM next_marker = 0;
  const LPARAM mine = ++next_marker;
  if (!::PostThreadMessageW(::GetCurrentThreadId(), marker, 0, mine)) return false;
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.hwnd == nullptr && message.message == marker && message.lParam == mine) {
        return true;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    const DWORD waited = ::GetTickCount() - start;
    if (waited > timeout_ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout_ms - waited, QS_ALLINPUT);
  }
}

}  // namespace tessary_engine
