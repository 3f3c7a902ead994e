// The base of the host's top-level window: a DPI-scaled window of the host's
// class whose messages go to a virtual handler, with one child window as its
// content and a title bar that follows the user's app theme.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Logical pixels (units of 96 DPI).
struct WindowOrigin {
  int32_t x;
  int32_t y;
};

struct WindowSize {
  int32_t width;
  int32_t height;
};

class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window (replacing an earlier one), scaled from logical pixels
  // to the DPI of the monitor nearest `origin`. True when the window exists
  // and OnWindowCreated accepted it; false too when the system refused the
  // window class.
  bool CreateTopLevel(const std::wstring& title, const WindowOrigin& origin,
                      const WindowSize& size);
  bool ShowNormal();
  // Runs OnWindowDestroying, destroys the window, and unregisters the class
  // when no window object is left.
  void DestroyTopLevel();
  // Makes `content` the child that fills the client area and has the focus.
  void AttachChildContent(HWND content);
  HWND Handle() const { return top_window_; }
  // With true, destroying the window ends the thread's message loop.
  void SetQuitWhenClosed(bool quit_when_closed) { quit_when_closed_ = quit_when_closed; }
  RECT ClientArea() const;

  // Dispatches to the bound object's HandleMessage. An exception out of it
  // stops here (one line on standard error, the message answered 0): none
  // may unwind into the system's dispatch.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;
  // The object bound to `window`, or null.
  static Win32Window* FromHandle(HWND window);
  // Dark title bar when the user's app theme is dark, explicit light when it
  // is light, the system's default when the setting cannot be read.
  static void ApplyTitleBarTheme(HWND window);
  static void EnableNonClientScaling(HWND window);

  // Number of existing window objects.
  static int live_window_count() { return live_windows_; }

  // The call ApplyTitleBarTheme makes to the desktop window manager. Wine's
  // ignores the attribute, so tests put a recorder here; answers the previous.
  using WindowAttributeSetter = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static WindowAttributeSetter SetWindowAttributeSetterForTesting(WindowAttributeSetter setter);

 protected:
  // May throw: the window procedure stops what escapes.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnWindowCreated();
  virtual void OnWindowDestroying();

 private:
  static int live_windows_;

  bool quit_when_closed_ = false;
  HWND top_window_ = nullptr;
  // Not owned.
  HWND content_window_ = nullptr;
};
