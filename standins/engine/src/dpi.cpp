/*
 * Finds a DPI by asking the most specific source first: the window, then its monitor, then the
 * screen's device context, then a fixed 96. The newer system calls are looked up by name at run
 * time and kept in function statics, so the code does not link against them and still works where
 * they are absent.
 */
#include "dpi.h"

#include <shellscalingapi.h>
#include <winutil/get_function.h>
#include <winutil/unique_resource.h>

namespace tessary_engine {
namespace {

constexpr UINT kDefaultDpi = 96;

// Shcore.dll exists from Windows 8.1 on; it stays loaded for the process.
HMODULE Shcore() {
  static winutil::UniqueModule module(::LoadLibraryW(L"Shcore.dll"));
  return module.get();
}

UINT DpiOfScreenDc() {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return kDefaultDpi;
  int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

}  // namespace

UINT DpiForMonitor(HMONITOR monitor) {
  static auto* get_dpi_for_monitor =
      winutil::GetFunction<decltype(::GetDpiForMonitor)>(Shcore(), "GetDpiForMonitor");
  if (get_dpi_for_monitor != nullptr && monitor != nullptr) {
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    // Failure or a zero DPI falls through to the screen's value, so callers can divide by the
    // result.
    if (SUCCEEDED(get_dpi_for_monitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0) {
      return dpi_x;
    }
  }
  return DpiOfScreenDc();
}

UINT DpiForWindow(HWND window) {
  if (window == nullptr) {
    return DpiForMonitor(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  }
  // GetModuleHandleW adds no reference, so there is nothing to free here.
  static auto* get_dpi_for_window = winutil::GetFunction<decltype(::GetDpiForWindow)>(
      ::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  if (get_dpi_for_window != nullptr) {
    UINT dpi = get_dpi_for_window(window);
    if (dpi > 0) return dpi;
  }
  return DpiForMonitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

}  // namespace tessary_engine
