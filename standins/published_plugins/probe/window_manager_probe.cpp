// Sends the window-manager stand-in's probe message to the running host's
// window and prints the result in decimal, for the system tests. Exits with
// 2 when there is no host window and 3 when the message was not answered.
#include <windows.h>

#include <cstdio>

#include "published_plugins/window_manager_standin.h"

int wmain() {
  HWND window = ::FindWindowW(L"FLUTTER_RUNNER_WIN32_WINDOW", L"tessary");
  if (window == nullptr) return 2;
  const UINT message = ::RegisterWindowMessageW(published_plugins::kWindowManagerProbeMessage);
  DWORD_PTR result = 0;
  if (message == 0 ||
      ::SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) == 0) {
    return 3;
  }
  std::printf("%lld\n", static_cast<long long>(result));
  return 0;
}
