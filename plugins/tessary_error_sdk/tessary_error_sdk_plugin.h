// The crash reporting plug-in: installs the crash hooks at its first
// registration and serves "tessary_error_sdk", over which the Dart program
// reads and clears the stored reports, learns the minidump folder and
// provokes test crashes.
#pragma once

#include <flutter/binary_messenger.h>
#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result.h>
#include <flutter/plugin_registrar.h>
#include <flutter_plugin_registrar.h>
#include <flutter_support/plugin_channel.h>

#include <memory>

namespace tessary_error_sdk {

class TessaryErrorSdkPlugin : public flutter::Plugin {
 public:
  using Result = flutter::MethodResult<flutter::EncodableValue>;

  // Installs the hooks (once per process), opens the channel on the
  // registrar's messenger and hands the plug-in to the registrar.
  static void RegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar);

  // Opens the channel on `messenger`, with this plug-in as its handler.
  explicit TessaryErrorSdkPlugin(flutter::BinaryMessenger* messenger);
  ~TessaryErrorSdkPlugin() override;

  TessaryErrorSdkPlugin(const TessaryErrorSdkPlugin&) = delete;
  TessaryErrorSdkPlugin& operator=(const TessaryErrorSdkPlugin&) = delete;

  // Answers one call, before returning. Never answers an error, except
  // when the answer itself cannot be built (out of memory).
  void DispatchMethodCall(const flutter::MethodCall<flutter::EncodableValue>& call,
                          std::unique_ptr<Result> result);

 private:
  flutter_support::PluginChannel channel_;
};

}  // namespace tessary_error_sdk
