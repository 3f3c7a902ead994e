// The engine's view: a child window of class "FLUTTERVIEW" that the host
// parents into its own window. Instead of Dart frames it paints a plain
// status, so a screenshot shows that the native side is alive.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tessary_engine {

class View {
 public:
  using StatusSource = std::function<std::wstring()>;
  using PaintObserver = std::function<void()>;

  // The window starts as a child of a hidden holder window of the engine
  // until the host re-parents it.
  View(int width, int height, StatusSource status, PaintObserver painted);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  HWND window() const { return window_; }
  bool created() const { return window_ != nullptr; }

  // Paints now if the window can be seen; hidden windows get no paint.
  void Redraw();
  // Asks for a paint later, e.g. because the status changed.
  void Invalidate();

 private:
  // The system calls it: nothing may unwind through the message loop.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;
  void Paint();

  StatusSource status_;
  PaintObserver painted_;
  HWND holder_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace tessary_engine
