// The text recognition plug-in: the method channel "glimrascan", on which
// the Dart program asks for the platform version, whether OCR is available,
// and the text in an image file or in image bytes.
#pragma once

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter_plugin_registrar.h>

#include <memory>

#include "recognition_pipeline.h"

namespace glimrascan {

class GlimrascanPlugin : public flutter::Plugin {
 public:
  // Creates the channel "glimrascan" on the messenger of the registrar
  // object for `registrar` and hands a new plug-in to that object, which owns
  // it from then on. Never throws.
  static void RegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) noexcept;

  GlimrascanPlugin() = default;
  ~GlimrascanPlugin() override;

  GlimrascanPlugin(const GlimrascanPlugin&) = delete;
  GlimrascanPlugin& operator=(const GlimrascanPlugin&) = delete;

  // Answers one call at once, on the system's version test and runtime.
  void HandleMethodCall(const flutter::MethodCall<flutter::EncodableValue>& call,
                        std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result);
};

// Answers one call of the channel on `platform`, completing `result` exactly
// once before returning. Serves every call from its arguments alone.
void HandleGlimrascanMethodCall(const flutter::MethodCall<flutter::EncodableValue>& call,
                                flutter::MethodResult<flutter::EncodableValue>& result,
                                const RecognitionPlatform& platform) noexcept;

}  // namespace glimrascan
