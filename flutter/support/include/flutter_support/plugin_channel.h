// How a plug-in here holds its method channel and joins the engine: the
// plug-in object owns its channel, made on its registrar's messenger with
// the standard method codec, and the registrar owns the plug-in.
#pragma once

#include <flutter/binary_messenger.h>
#include <flutter/encodable_value.h>
#include <flutter/method_channel.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <flutter_plugin_registrar.h>

#include <memory>
#include <utility>

namespace flutter_support {

// A plug-in's channel, a member of the plug-in object. The handler it
// installs refers to that object without owning it: the registrar owns the
// object, the object its channel, and the handler stays with the messenger,
// which the engine ends together with the registrar.
class PluginChannel {
 public:
  // `messenger` must outlive the channel.
  PluginChannel(flutter::BinaryMessenger* messenger, const char* name)
      : channel_(messenger, name, &flutter::StandardMethodCodec::GetInstance()) {}

  PluginChannel(const PluginChannel&) = delete;
  PluginChannel& operator=(const PluginChannel&) = delete;

  template <typename Plugin>
  using Handler =
      void (Plugin::*)(const flutter::MethodCall<flutter::EncodableValue>& call,
                       std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result);

  // Hands every call on the channel to `(plugin->*handler)`.
  template <typename Plugin>
  void HandleCallsWith(Plugin* plugin, Handler<Plugin> handler) {
    channel_.SetMethodCallHandler([plugin, handler](const auto& call, auto result) {
      (plugin->*handler)(call, std::move(result));
    });
  }

 private:
  flutter::MethodChannel<flutter::EncodableValue> channel_;
};

// Creates a Plugin on the messenger of the Windows registrar object for
// `registrar` (Plugin's constructor takes the messenger and opens its
// channel) and hands it to that object, which owns it from then on.
template <typename Plugin>
void AddPluginToRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  auto* windows_registrar =
      flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
          registrar);
  windows_registrar->AddPlugin(std::make_unique<Plugin>(windows_registrar->messenger()));
}

}  // namespace flutter_support
