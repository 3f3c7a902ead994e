/*
 * Answers a channel call exactly once on each path, passing the outcome of the supplied drag
 * function back as success or error.
 */
#include "window_channel.h"

namespace frame_kit {

void HandleWindowMethodCall(const flutter::MethodCall<flutter::EncodableValue>& call,
                            std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result,
                            const std::function<bool()>& drag_app_window) {
  // The comparison is case-sensitive, and the call's arguments are not read.
  if (call.method_name() != "dragAppWindow") {
    result->NotImplemented();
    return;
  }
  if (drag_app_window()) {
    result->Success();
  } else {
    result->Error("ERROR_DRAG_APP_WINDOW_FAILED", "Could not drag app window");
  }
}

}  // namespace frame_kit
