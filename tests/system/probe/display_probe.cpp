// A console program the system tests start under Wine to check that Windows
// binaries run on the virtual display: it opens a window and prints what it
// saw as one JSON line.
#include <windows.h>

#include <cstdio>

int wmain() {
  const wchar_t kClass[] = L"TessaryDisplayProbe";
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  ATOM atom = ::RegisterClassW(&wc);

  HWND window = ::CreateWindowExW(0, kClass, L"probe", WS_OVERLAPPEDWINDOW, 10, 10, 320, 200,
                                  nullptr, nullptr, wc.hInstance, nullptr);
  RECT rect = {};
  if (window != nullptr) ::GetWindowRect(window, &rect);
  std::printf("{\"window\": %s, \"width\": %ld, \"height\": %ld, \"screen\": [%d, %d]}\n",
              window != nullptr ? "true" : "false", rect.right - rect.left,
              rect.bottom - rect.top, ::GetSystemMetrics(SM_CXSCREEN),
              ::GetSystemMetrics(SM_CYSCREEN));
  if (window != nullptr) ::DestroyWindow(window);
  if (atom != 0) ::UnregisterClassW(kClass, wc.hInstance);
  return window != nullptr ? 0 : 1;
}
