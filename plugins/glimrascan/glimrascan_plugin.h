// The text recognition plug-in: the method channel "glimrascan", on which
// the Dart program asks for the platform version, whether OCR is available,
// and the text in an image file or in image bytes.
#pragma once

#include <flutter/binary_messenger.h>
#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result.h>
#include <flutter/plugin_registrar.h>
#include <flutter_plugin_registrar.h>
#include <flutter_support/plugin_channel.h>

#include <memory>

#include "recognition_pipeline.h"

namespace glimrascan {

class GlimrascanPlugin : public flutter::Plugin {
 public:
  // Hands a new plug-in to the registrar object for `registrar`, which owns
  // it from then on.
  static void RegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar);

  // Opens the channel "glimrascan" on `messenger`, with this plug-in as its
  // handler.
  explicit GlimrascanPlugin(flutter::BinaryMessenger* messenger);
  ~GlimrascanPlugin() override;

  GlimrascanPlugin(const GlimrascanPlugin&) = delete;
  GlimrascanPlugin& operator=(const GlimrascanPlugin&) = delete;

  // Answers one call at once, on the system's version test and runtime.
  void HandleMethodCall(const flutter::MethodCall<flutter::EncodableValue>& call,
                        std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result);

 private:
  flutter_support::PluginChannel channel_;
};

// Answers one call of the channel on `platform`, completing `result` exactly
// once before returning. Serves every call from its arguments alone.
void HandleGlimrascanMethodCall(const flutter::MethodCall<flutter::EncodableValue>& call,
                                flutter::MethodResult<flutter::EncodableValue>& result,
                                const RecognitionPlatform& platform) noexcept;

}  // namespace glimrascan
