// One published Flutter plug-in library, stood in for. The build compiles
// this file once per library with PUBLISHED_PLUGIN_NAME set to the plug-in's
// registrar name; the library exports <name>RegisterWithRegistrar, which
// registers the channel "standin/<name>" answering "ping" with the name, so
// a test can see the plug-in was registered.
#include <flutter/encodable_value.h>
#include <flutter/method_channel.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <flutter_plugin_registrar.h>
#include <winutil/c_boundary.h>

#include <memory>
#include <optional>
#include <string>

#ifdef PUBLISHED_PLUGIN_CLAIMS_WINDOW_MESSAGE
#include "published_plugins/window_manager_standin.h"
#endif

#define PUBLISHED_PLUGIN_STRING_(name) #name
#define PUBLISHED_PLUGIN_STRING(name) PUBLISHED_PLUGIN_STRING_(name)
#define PUBLISHED_PLUGIN_PASTE_(name, suffix) name##suffix
#define PUBLISHED_PLUGIN_PASTE(name, suffix) PUBLISHED_PLUGIN_PASTE_(name, suffix)
#define PUBLISHED_PLUGIN_REGISTER \
  PUBLISHED_PLUGIN_PASTE(PUBLISHED_PLUGIN_NAME, RegisterWithRegistrar)

namespace {

constexpr char kPluginName[] = PUBLISHED_PLUGIN_STRING(PUBLISHED_PLUGIN_NAME);

class PublishedPluginStandin : public flutter::Plugin {
 public:
  explicit PublishedPluginStandin(flutter::PluginRegistrarWindows* registrar)
      : registrar_(registrar),
        channel_(std::make_unique<flutter::MethodChannel<flutter::EncodableValue>>(
            registrar->messenger(), std::string("standin/") + kPluginName,
            &flutter::StandardMethodCodec::GetInstance())) {
    channel_->SetMethodCallHandler([](const auto& call, auto result) {
      if (call.method_name() == "ping") {
        result->Success(flutter::EncodableValue(std::string(kPluginName)));
      } else {
        result->NotImplemented();
      }
    });
#ifdef PUBLISHED_PLUGIN_CLAIMS_WINDOW_MESSAGE
    // Window plug-ins watch the host's top-level messages; claiming one
    // harmless message of our own keeps every other message untouched.
    const UINT probe = ::RegisterWindowMessageW(published_plugins::kWindowManagerProbeMessage);
    window_proc_id_ = registrar_->RegisterTopLevelWindowProcDelegate(
        [probe](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
          if (probe != 0 && message == probe) return published_plugins::kWindowManagerProbeReply;
          return std::nullopt;
        });
#endif
  }

  ~PublishedPluginStandin() override {
    if (window_proc_id_ != 0) registrar_->UnregisterTopLevelWindowProcDelegate(window_proc_id_);
  }

  PublishedPluginStandin(const PublishedPluginStandin&) = delete;
  PublishedPluginStandin& operator=(const PublishedPluginStandin&) = delete;

 private:
  flutter::PluginRegistrarWindows* registrar_;
  std::unique_ptr<flutter::MethodChannel<flutter::EncodableValue>> channel_;
  int window_proc_id_ = 0;
};

}  // namespace

extern "C" __declspec(dllexport) void PUBLISHED_PLUGIN_REGISTER(
    FlutterDesktopPluginRegistrarRef registrar) {
  winutil::Guarded(PUBLISHED_PLUGIN_STRING(PUBLISHED_PLUGIN_REGISTER), [registrar] {
    auto* windows_registrar = flutter::PluginRegistrarManager::GetInstance()
                                  ->GetRegistrar<flutter::PluginRegistrarWindows>(registrar);
    windows_registrar->AddPlugin(std::make_unique<PublishedPluginStandin>(windows_registrar));
  });
}
