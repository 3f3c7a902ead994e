// Registration of the kit's method channel with the engine.
#include <bitsdojo_window/bitsdojo_window_plugin.h>

#include <flutter/method_channel.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>

#include <winutil/c_boundary.h>

#include <memory>

#include "window_channel.h"
#include "window_kit.h"

namespace {

class BitsdojoWindowPlugin : public flutter::Plugin {
 public:
  explicit BitsdojoWindowPlugin(flutter::PluginRegistrarWindows* registrar)
      : channel_(registrar->messenger(), frame_kit::kWindowChannelName,
                 &flutter::StandardMethodCodec::GetInstance()) {
    // The handler captures nothing, so it doesn't depend on this object's address. Passing
    // DragAppWindow as an argument keeps the channel logic free of window state, which lets the
    // tests substitute their own function.
    channel_.SetMethodCallHandler(
        [](const flutter::MethodCall<flutter::EncodableValue>& call,
           std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result) {
          frame_kit::HandleWindowMethodCall(call, std::move(result), &frame_kit::DragAppWindow);
        });
  }

 private:
  flutter::MethodChannel<flutter::EncodableValue> channel_;
};

}  // namespace

void BitsdojoWindowPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  winutil::Guarded("BitsdojoWindowPluginRegisterWithRegistrar", [registrar] {
    // The manager owns the C++ registrar it returns for this engine reference, so the raw pointer
    // must not be deleted here. AddPlugin takes ownership of the plugin, which keeps the channel
    // member alive until the registrar is torn down.
    auto* windows_registrar = flutter::PluginRegistrarManager::GetInstance()
                                  ->GetRegistrar<flutter::PluginRegistrarWindows>(registrar);
    windows_registrar->AddPlugin(std::make_unique<BitsdojoWindowPlugin>(windows_registrar));
  });
}
