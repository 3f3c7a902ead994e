#ifndef FLUTTER_WRAPPER_FLUTTER_VIEW_H_
#define FLUTTER_WRAPPER_FLUTTER_VIEW_H_

#include <flutter_windows.h>

#include <cstdint>

namespace flutter {

typedef int64_t FlutterViewId;

// A non-owning handle on an engine view.
class FlutterView {
 public:
  explicit FlutterView(FlutterDesktopViewRef view) : view_(view) {}
  FlutterView(const FlutterView&) = delete;
  FlutterView& operator=(const FlutterView&) = delete;
  // Drops this reference only; the engine owns the view.
  virtual ~FlutterView() = default;

  // The view's window, for the host to parent, size and show.
  HWND GetNativeWindow() { return FlutterDesktopViewGetHWND(view_); }

 private:
  FlutterDesktopViewRef view_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_FLUTTER_VIEW_H_
