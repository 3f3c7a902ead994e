#include "window_class.h"

#include "resources/resource.h"

RegisteredWindowClass::RegisteredWindowClass(WNDPROC procedure)
    : instance_(::GetModuleHandleW(nullptr)) {
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.cbClsExtra = 0;
  window_class.cbWndExtra = 0;
  window_class.hInstance = instance_;
  window_class.hIcon = ::LoadIconW(instance_, MAKEINTRESOURCEW(IDI_APP_ICON));
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = nullptr;
  window_class.lpszMenuName = nullptr;
  window_class.lpszClassName = kWindowClassName;
  atom_ = ::RegisterClassW(&window_class);
}

RegisteredWindowClass::~RegisteredWindowClass() { Unregister(); }

bool RegisteredWindowClass::Unregister() {
  if (registered() && ::UnregisterClassW(kWindowClassName, instance_)) atom_ = 0;
  return !registered();
}

WindowClassRegistry& WindowClassRegistry::Instance() {
  static WindowClassRegistry registry;
  return registry;
}

const wchar_t* WindowClassRegistry::EnsureClass(WNDPROC procedure) {
  if (!class_) class_.emplace(procedure);
  if (class_->registered()) return kWindowClassName;
  // Not kept: the next window's creation asks the system again.
  class_.reset();
  return nullptr;
}

void WindowClassRegistry::ReleaseClass() {
  // Refused while the last window is still being destroyed (its WM_DESTROY
  // releases from inside DestroyWindow): kept for the call that follows.
  if (class_ && class_->Unregister()) class_.reset();
}
