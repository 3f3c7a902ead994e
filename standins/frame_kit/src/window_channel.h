// The kit's method channel "bitsdojo/window".
#pragma once

#include <flutter/method_call.h>
#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <functional>
#include <memory>

namespace frame_kit {

inline constexpr char kWindowChannelName[] = "bitsdojo/window";

// Answers one call: "dragAppWindow" runs `drag_app_window` and succeeds with
// no value when a drag could start; every other method is not implemented.
void HandleWindowMethodCall(const flutter::MethodCall<flutter::EncodableValue>& call,
                            std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result,
                            const std::function<bool()>& drag_app_window);

}  // namespace frame_kit
