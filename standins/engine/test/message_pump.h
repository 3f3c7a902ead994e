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

// Pumps what is queued now, and then some, for tests that check that
// something did not happen.
inline void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace tessary_engine
