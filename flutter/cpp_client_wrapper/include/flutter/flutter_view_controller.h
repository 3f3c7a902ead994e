#ifndef FLUTTER_WRAPPER_FLUTTER_VIEW_CONTROLLER_H_
#define FLUTTER_WRAPPER_FLUTTER_VIEW_CONTROLLER_H_

#include <flutter_windows.h>

#include <memory>
#include <optional>

#include "dart_project.h"
#include "flutter_engine.h"
#include "flutter_view.h"

namespace flutter {

// A view of a new engine running project. Owns the engine. When the engine
// or view cannot be made, engine() and view() answer null.
class FlutterViewController {
 public:
  explicit FlutterViewController(int width, int height, const DartProject& project);
  FlutterViewController(const FlutterViewController&) = delete;
  FlutterViewController& operator=(const FlutterViewController&) = delete;
  // Destroys the view and ends the engine.
  virtual ~FlutterViewController();

  FlutterViewId view_id() const;
  FlutterEngine* engine() const { return engine_.get(); }
  FlutterView* view() const { return view_.get(); }

  // Asks for a new frame and repaints.
  void ForceRedraw();

  // Offer every top-level window message here first; a value means handled:
  // return it and do nothing else.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

 private:
  FlutterDesktopViewControllerRef controller_ = nullptr;
  std::unique_ptr<FlutterEngine> engine_;
  std::unique_ptr<FlutterView> view_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_FLUTTER_VIEW_CONTROLLER_H_
