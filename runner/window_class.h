// The host window's class: its name and its registration. The name never
// changes: a later launch looks for the running window by it and the frame
// kit recognises the window by it.
#pragma once

#include <windows.h>

#include <optional>

inline constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

// One registration of the class, undone when the object goes.
class RegisteredWindowClass {
 public:
  // Registers the class for `procedure`, with the executable's icon and the
  // arrow cursor. RegisterClassW may refuse (the name already registered in
  // this process, no memory): registered() tells.
  explicit RegisteredWindowClass(WNDPROC procedure);
  ~RegisteredWindowClass();

  RegisteredWindowClass(const RegisteredWindowClass&) = delete;
  RegisteredWindowClass& operator=(const RegisteredWindowClass&) = delete;

  bool registered() const { return atom_ != 0; }

  // Undoes the registration now; false (and still registered) while a window
  // of the class exists.
  bool Unregister();

 private:
  HINSTANCE instance_;
  ATOM atom_;
};

// The process's one registration, shared by every window object: made on
// first need, dropped when the last window object is gone.
class WindowClassRegistry {
 public:
  // Reached first by a window object's construction, so the registry
  // outlives every window object, static ones too.
  static WindowClassRegistry& Instance();

  // The class name, after registering the class for `procedure` if it is
  // not yet; null when the system refused the registration.
  const wchar_t* EnsureClass(WNDPROC procedure);
  void ReleaseClass();

 private:
  WindowClassRegistry() = default;

  std::optional<RegisteredWindowClass> class_;
};
