/*
 * Ties each window of the host's class to a C++ object: CreateTopLevel passes `this` to
 * CreateWindowExW, the WM_NCCREATE handling stores it in the window's user data, and later
 * messages find it there and go to the virtual HandleMessage. Destruction can start from the
 * object or from outside, and both paths go through DestroyTopLevel; when the object starts it,
 * the WM_DESTROY handling enters that method a second time. The count of live objects decides when
 * the window class is released. That count and the attribute setter are plain statics without
 * locking.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include <flutter_windows.h>
#include <winutil/c_boundary.h>
#include <winutil/get_function.h>

#include "window_class.h"

namespace {

constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD kDarkModeAttribute = 20;

Win32Window::WindowAttributeSetter window_attribute_setter = &::DwmSetWindowAttribute;

// Truncates toward zero: 10 at 120 DPI is 10 * 1.25 = 12.5 and becomes 12.
int32_t Scale(int32_t logical, double scale) { return static_cast<int32_t>(logical * scale); }

}  // namespace

int Win32Window::live_windows_ = 0;

Win32Window::Win32Window() {
  // Constructs the registry before the first window object is complete, so at exit it outlives
  // even a static one, whose destructor still uses it.
  WindowClassRegistry::Instance();
  ++live_windows_;
}

// The count drops first so that DestroyTopLevel sees 0 for the last object. Overrides of a derived
// class no longer run here: its part is already destroyed.
Win32Window::~Win32Window() {
  --live_windows_;
  DestroyTopLevel();
}

bool Win32Window::CreateTopLevel(const std::wstring& title, const WindowOrigin& origin,
                                 const WindowSize& size) {
  DestroyTopLevel();
  const wchar_t* class_name = WindowClassRegistry::Instance().EnsureClass(&WindowProcedure);
  if (class_name == nullptr) return false;

  HMONITOR monitor = ::MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  const double scale = FlutterDesktopGetDpiForMonitor(monitor) / 96.0;

  // WM_NCCREATE arrives before this call returns, so top_window_ is set there and not from the
  // result.
  HWND window =
      ::CreateWindowExW(0, class_name, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                        Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                        nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;
  ApplyTitleBarTheme(window);
  // A refusal leaves the window in existence until DestroyTopLevel or the destructor runs.
  return OnWindowCreated();
}

// ShowWindow answers whether the window was visible before, so the first showing gives false.
bool Win32Window::ShowNormal() { return ::ShowWindow(top_window_, SW_SHOWNORMAL) != 0; }

// DestroyWindow sends WM_DESTROY, whose handling calls this method again; the hook then runs twice
// and must allow for that, and for having no window at all. For the last object, the class release
// is refused in the inner call and works in the outer one.
void Win32Window::DestroyTopLevel() {
  OnWindowDestroying();
  if (top_window_ != nullptr) {
    ::DestroyWindow(top_window_);
    top_window_ = nullptr;
  }
  if (live_windows_ == 0) WindowClassRegistry::Instance().ReleaseClass();
}

void Win32Window::AttachChildContent(HWND content) {
  content_window_ = content;
  ::SetParent(content, top_window_);
  const RECT frame = ClientArea();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
  ::SetFocus(content);
}

RECT Win32Window::ClientArea() const {
  RECT frame{};
  ::GetClientRect(top_window_, &frame);
  return frame;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
  return winutil::Guarded("window procedure", LRESULT{0}, [&]() -> LRESULT {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      auto* self = static_cast<Win32Window*>(create->lpCreateParams);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      // The system expects this call during WM_NCCREATE, not later.
      EnableNonClientScaling(window);
      if (self != nullptr) self->top_window_ = window;
      return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object and get the
    // default handling.
    if (Win32Window* self = FromHandle(window)) {
      return self->HandleMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  });
}

// Valid only for windows of this class, since others may keep something else in their user data.
Win32Window* Win32Window::FromHandle(HWND window) {
  return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::ApplyTitleBarTheme(HWND window) {
  DWORD light = 0;
  DWORD size = sizeof(light);
  if (::RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr, &light,
                     &size) != ERROR_SUCCESS) {
    return;
  }
  const BOOL dark = light == 0 ? TRUE : FALSE;
  window_attribute_setter(window, kDarkModeAttribute, &dark, sizeof(dark));
}

void Win32Window::EnableNonClientScaling(HWND window) {
  // Missing before Windows 10 1607: looked up, not imported. Once: User32 is
  // in the import table, so it stays loaded for the process's life.
  static const auto enable = winutil::GetFunction<decltype(::EnableNonClientDpiScaling)>(
      ::GetModuleHandleW(L"user32.dll"), "EnableNonClientDpiScaling");
  if (enable != nullptr) enable(window);
}

Win32Window::WindowAttributeSetter Win32Window::SetWindowAttributeSetterForTesting(
    WindowAttributeSetter setter) {
  const WindowAttributeSetter previous = window_attribute_setter;
  window_attribute_setter = setter;
  return previous;
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // Cleared first, so that the nested DestroyTopLevel does not destroy a window already going
      // away.
      top_window_ = nullptr;
      DestroyTopLevel();
      if (quit_when_closed_) ::PostQuitMessage(0);
      return 0;
    case WM_SIZE: {
      const RECT frame = ClientArea();
      const LONG width = frame.right - frame.left;
      const LONG height = frame.bottom - frame.top;
      // A minimised window has no client area; the content keeps its size.
      if (content_window_ != nullptr && ::IsWindow(content_window_) && width > 0 && height > 0) {
        ::MoveWindow(content_window_, frame.left, frame.top, width, height, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
    case WM_SETFOCUS:
      if (content_window_ != nullptr && ::IsWindow(content_window_)) ::SetFocus(content_window_);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;
    default:
      // The message's own window: after WM_DESTROY has cleared top_window_,
      // WM_NCDESTROY and whatever else still arrives need their default
      // handling too.
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::OnWindowCreated() { return true; }

void Win32Window::OnWindowDestroying() {}
