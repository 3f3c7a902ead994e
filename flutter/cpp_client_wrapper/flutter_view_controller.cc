/*
 * Ties an engine to a native view: the constructor creates the engine, hands it to the C view
 * controller, which then destroys it, and wraps the resulting view. A null controller_ marks a
 * failed construction, after which the methods return a default or do nothing.
 */
#include "flutter/flutter_view_controller.h"

#include <cstdio>

namespace flutter {

FlutterViewController::FlutterViewController(int width, int height, const DartProject& project)
    : engine_(std::make_unique<FlutterEngine>(project)) {
  // Given up before the create call, so engine_ does not destroy the engine a second time, whether
  // or not creation succeeds.
  FlutterDesktopEngineRef engine = engine_->RelinquishEngine();
  if (engine) controller_ = FlutterDesktopViewControllerCreate(width, height, engine);
  if (!controller_) {
    // The C side destroys an engine it could not show.
    engine_->ForgetEngine();
    engine_.reset();
    std::fprintf(stderr, "Failed to create view controller.\n");
    std::fflush(stderr);
    return;
  }
  engine_->MarkRunning();
  if (FlutterDesktopViewRef view = FlutterDesktopViewControllerGetView(controller_)) {
    view_ = std::make_unique<FlutterView>(view);
  }
}

FlutterViewController::~FlutterViewController() {
  if (!controller_) return;
  // The wrapped view came from the controller, so it is dropped first.
  view_.reset();
  // Handlers unregister while the engine still exists; then the engine goes
  // with the controller.
  engine_->ForgetEngine();
  FlutterDesktopViewControllerDestroy(controller_);
  // ForgetEngine has cleared the pointer, so this frees the wrapper without touching the destroyed
  // engine.
  engine_.reset();
}

FlutterViewId FlutterViewController::view_id() const {
  return controller_ ? FlutterDesktopViewControllerGetViewId(controller_) : 0;
}

void FlutterViewController::ForceRedraw() {
  if (controller_) FlutterDesktopViewControllerForceRedraw(controller_);
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND hwnd, UINT message,
                                                                       WPARAM wparam,
                                                                       LPARAM lparam) {
  if (!controller_) return std::nullopt;
  LRESULT result = 0;
  if (FlutterDesktopViewControllerHandleTopLevelWindowProc(controller_, hwnd, message, wparam,
                                                           lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

}  // namespace flutter
