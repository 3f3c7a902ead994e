// The update bridge: lets the Dart program drive WinSparkle over the method
// channel "com.tessary.update".
#pragma once

#include <flutter/binary_messenger.h>
#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result.h>
#include <flutter/plugin_registrar.h>
#include <flutter_plugin_registrar.h>
#include <flutter_support/plugin_channel.h>

#include <memory>

// Hands the Dart program's update settings to WinSparkle and starts its
// checks. Owned by its registrar; cleans WinSparkle up if it started it.
class UpdateChannel : public flutter::Plugin {
 public:
  // Opens the channel on `messenger` (its registrar's), which must outlive
  // the bridge, with this bridge as its handler.
  explicit UpdateChannel(flutter::BinaryMessenger* messenger);
  ~UpdateChannel() override;

  UpdateChannel(const UpdateChannel&) = delete;
  UpdateChannel& operator=(const UpdateChannel&) = delete;

  // Answers one call on the channel, at once. An exception inside (out of
  // memory, say) is answered as the error INTERNAL_ERROR, never thrown.
  void HandleMethodCall(const flutter::MethodCall<flutter::EncodableValue>& call,
                        std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result);

 private:
  using Result = flutter::MethodResult<flutter::EncodableValue>;
  struct Method;
  static const Method kMethods[];

  void Initialize(const flutter::EncodableValue* arguments, Result& result);
  void CheckForUpdates(const flutter::EncodableValue* arguments, Result& result);
  void RestartApp(const flutter::EncodableValue* arguments, Result& result);
  void Acknowledge(const flutter::EncodableValue* arguments, Result& result);

  flutter_support::PluginChannel channel_;
  bool initialised_ = false;
};

// Creates the bridge for `registrar`, which owns it from then on.
void UpdateChannelRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar);
