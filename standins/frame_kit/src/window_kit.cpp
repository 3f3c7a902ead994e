#include "window_kit.h"

#include <atomic>
#include <cwchar>

#include <bitsdojo_window/bitsdojo_window_api.h>
#include <winutil/c_boundary.h>

#include "frame_geometry.h"

namespace frame_kit {
namespace {

// One host window and one view per process; the procedures below run on the
// thread that created them, the table's functions may run anywhere.
struct KitState {
  std::atomic<unsigned int> flags{0};
  HHOOK hook = nullptr;
  std::atomic<HWND> app_window{nullptr};
  WNDPROC app_next = nullptr;
  HWND view_window = nullptr;
  WNDPROC view_next = nullptr;
  std::atomic<bool> can_be_shown{false};
};

KitState& State() {
  static KitState state;
  return state;
}

bool HasFlag(unsigned int flag) { return (State().flags.load() & flag) != 0; }

int ResizeBorder(HWND window) { return ResizeBorderForDpi(::GetDpiForWindow(window)); }

POINT PointOf(LPARAM lparam) {
  // Screen coordinates are signed: a second monitor may lie left of or above
  // the first.
  return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

void FitViewToApp() {
  KitState& state = State();
  HWND app = state.app_window.load();
  HWND view = state.view_window;
  if (app == nullptr || view == nullptr || ::GetParent(view) != app) return;
  RECT client;
  ::GetClientRect(app, &client);
  ::MoveWindow(view, client.left, client.top, client.right - client.left,
               client.bottom - client.top, TRUE);
}

void CentreOnMonitorUnderPointer(HWND window) {
  POINT cursor{};
  ::GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  RECT frame;
  ::GetWindowRect(window, &frame);
  const POINT origin =
      CentredOrigin(monitor.rcWork, SIZE{frame.right - frame.left, frame.bottom - frame.top});
  ::SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The whole window is client area. A maximised window overhangs its monitor
// by the frame it no longer draws, so that part is cut off again.
LRESULT CustomFrameClientArea(HWND window, WPARAM wparam, LPARAM lparam) {
  if (wparam == TRUE && ::IsZoomed(window)) {
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
    const UINT dpi = ::GetDpiForWindow(window);
    const int x = ::GetSystemMetricsForDpi(SM_CXFRAME, dpi) +
                  ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    const int y = ::GetSystemMetricsForDpi(SM_CYFRAME, dpi) +
                  ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    InflateRect(&params->rgrc[0], -x, -y);
  }
  return 0;
}

LRESULT AppHitTest(HWND window, LPARAM lparam) {
  if (::IsZoomed(window)) return HTCLIENT;
  RECT frame;
  ::GetWindowRect(window, &frame);
  return FrameHitTest(PointOf(lparam), frame, ResizeBorder(window));
}

// Takes the show effect out of a show request while the Dart program has not
// allowed showing; the rest of the request (size, position) stands.
void StripShowRequest(HWND window, LPARAM lparam) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
  if ((pos->flags & SWP_SHOWWINDOW) == 0) return;
  pos->flags &= ~SWP_SHOWWINDOW;
  // A window that stays hidden must not take activation either.
  if (!::IsWindowVisible(window)) pos->flags |= SWP_NOACTIVATE;
}

LRESULT CALLBACK AppWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return winutil::Guarded("frame kit window", LRESULT{0}, [&]() -> LRESULT {
    KitState& state = State();
    const WNDPROC next = state.app_next;
    switch (message) {
      case WM_NCCALCSIZE:
        if (HasFlag(BDW_CUSTOM_FRAME)) return CustomFrameClientArea(window, wparam, lparam);
        break;
      case WM_NCHITTEST:
        if (HasFlag(BDW_CUSTOM_FRAME)) return AppHitTest(window, lparam);
        break;
      case WM_WINDOWPOSCHANGING:
        if (HasFlag(BDW_HIDE_ON_STARTUP) && !state.can_be_shown.load()) {
          StripShowRequest(window, lparam);
        }
        break;
      case WM_CREATE: {
        // The host sees its creation first; then the kit settles frame and place.
        const LRESULT result = ::CallWindowProcW(next, window, message, wparam, lparam);
        if (result != -1) {
          if (HasFlag(BDW_CUSTOM_FRAME)) {
            ::SetWindowPos(
                window, nullptr, 0, 0, 0, 0,
                SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          }
          CentreOnMonitorUnderPointer(window);
        }
        return result;
      }
      case WM_DPICHANGED: {
        const LRESULT result = ::CallWindowProcW(next, window, message, wparam, lparam);
        FitViewToApp();
        return result;
      }
      case WM_NCDESTROY: {
        const LRESULT result = ::CallWindowProcW(next, window, message, wparam, lparam);
        state.app_window.store(nullptr);
        state.app_next = nullptr;
        return result;
      }
      default:
        break;
    }
    return ::CallWindowProcW(next, window, message, wparam, lparam);
  });
}

// Lets presses in the host's resize band fall through the view, which
// covers the whole client area, to the host window.
bool InAppResizeBand(LPARAM lparam) {
  HWND app = State().app_window.load();
  if (app == nullptr || ::IsZoomed(app)) return false;
  RECT frame;
  ::GetWindowRect(app, &frame);
  return FrameHitTest(PointOf(lparam), frame, ResizeBorder(app)) != HTCLIENT;
}

LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return winutil::Guarded("frame kit window", LRESULT{0}, [&]() -> LRESULT {
    KitState& state = State();
    const WNDPROC next = state.view_next;
    switch (message) {
      case WM_NCHITTEST:
        if (HasFlag(BDW_CUSTOM_FRAME) && InAppResizeBand(lparam)) return HTTRANSPARENT;
        break;
      case WM_CREATE: {
        const LRESULT result = ::CallWindowProcW(next, window, message, wparam, lparam);
        FitViewToApp();
        return result;
      }
      case WM_NCDESTROY: {
        const LRESULT result = ::CallWindowProcW(next, window, message, wparam, lparam);
        if (state.view_window == window) {
          state.view_window = nullptr;
          state.view_next = nullptr;
        }
        return result;
      }
      default:
        break;
    }
    return ::CallWindowProcW(next, window, message, wparam, lparam);
  });
}

void TakeOver(HWND window) {
  wchar_t class_name[64] = {};
  if (::GetClassNameW(window, class_name, 64) == 0) return;
  KitState& state = State();
  if (std::wcscmp(class_name, kAppWindowClass) == 0 && state.app_window.load() == nullptr) {
    state.app_next = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AppWindowProc)));
    state.app_window.store(window);
  } else if (std::wcscmp(class_name, kViewWindowClass) == 0 && state.view_window == nullptr) {
    state.view_next = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ViewWindowProc)));
    state.view_window = window;
  }
}

LRESULT CALLBACK CreationHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND)
    winutil::Guarded("frame kit hook", [&] {
      const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lparam);
      // Only windows created with a creation parameter: the host's object and
      // the engine's view state. Other windows of these classes are left alone.
      if (create->lpcs != nullptr && create->lpcs->lpCreateParams != nullptr) {
        TakeOver(reinterpret_cast<HWND>(wparam));
      }
    });
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

bool Configure(unsigned int flags) {
  KitState& state = State();
  state.flags.store(flags);
  if (state.hook == nullptr) {
    state.hook = ::SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, ::GetCurrentThreadId());
  }
  return state.hook != nullptr;
}

HWND AppWindow() { return State().app_window.load(); }

void SetCanBeShown(bool can_be_shown) { State().can_be_shown.store(can_be_shown); }

bool CanBeShown() { return State().can_be_shown.load(); }

void ShowAppWindow() {
  if (HWND app = AppWindow()) ::ShowWindow(app, SW_SHOW);
}

void CloseAppWindow() {
  // Posted, as a click on a close button would be, so the caller is answered
  // before the window goes.
  if (HWND app = AppWindow()) ::PostMessageW(app, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool DragAppWindow() {
  HWND app = AppWindow();
  if (app == nullptr) return false;
  const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  // Without a held button the system's move loop would wait for one.
  if ((::GetAsyncKeyState(primary) & 0x8000) == 0) return false;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  ::ReleaseCapture();
  // Posted: the move loop is modal, and the method call that asked for it
  // is answered first.
  return ::PostMessageW(app, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y)) != 0;
}

}  // namespace frame_kit
