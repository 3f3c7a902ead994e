#include "update_channel.h"

#include <flutter/plugin_registrar.h>
#include <flutter/standard_method_codec.h>
#include <method_arguments.h>
#include <winsparkle.h>
#include <winutil/c_boundary.h>

#include <string>
#include <string_view>
#include <variant>

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

constexpr char kChannelName[] = "com.tessary.update";

// WinSparkle calls these from its own threads: they touch nothing and
// return at once. Quitting stays the Dart program's decision, so a
// shutdown request is not acted on here.
int __cdecl AllowShutdown() noexcept { return 1; }
void __cdecl IgnoreEvent() noexcept {}

// Whether the arguments' map holds true under `key`.
bool IsTrue(const EncodableValue* arguments, const char* key) {
  const bool* flag = method_arguments::FindAs<bool>(arguments, key);
  return flag != nullptr && *flag;
}

}  // namespace

struct UpdateChannel::Method {
  std::string_view name;
  bool needs_initialised;
  void (UpdateChannel::*run)(const EncodableValue* arguments, Result& result);
};

const UpdateChannel::Method UpdateChannel::kMethods[] = {
    {"initialize", false, &UpdateChannel::Initialize},
    {"checkForUpdates", true, &UpdateChannel::CheckForUpdates},
    {"downloadUpdate", false, &UpdateChannel::Acknowledge},
    {"installUpdate", false, &UpdateChannel::Acknowledge},
    {"restartApp", true, &UpdateChannel::RestartApp},
    {"cancelUpdate", false, &UpdateChannel::Acknowledge},
};

UpdateChannel::UpdateChannel(flutter::BinaryMessenger* messenger)
    : channel_(std::make_unique<flutter::MethodChannel<EncodableValue>>(
          messenger, kChannelName, &flutter::StandardMethodCodec::GetInstance())) {}

UpdateChannel::~UpdateChannel() {
  if (initialised_) win_sparkle_cleanup();
}

void UpdateChannel::HandleCallsOnChannel() {
  // The channel goes with the bridge, so the handler never outlives it.
  channel_->SetMethodCallHandler(
      [this](const auto& call, auto result) { HandleMethodCall(call, std::move(result)); });
}

void UpdateChannel::HandleMethodCall(const flutter::MethodCall<EncodableValue>& call,
                                     std::unique_ptr<Result> result) {
  // Called from the engine's messenger, which no exception may reach. One
  // that leaves a method before its answer is answered here; one thrown
  // while the answer was being sent leaves the result answered, and the
  // channel then sends the empty reply.
  const bool answered = winutil::Guarded("com.tessary.update", false, [&] {
    for (const Method& method : kMethods) {
      if (call.method_name() != method.name) continue;
      if (method.needs_initialised && !initialised_) {
        result->Error("NOT_INITIALIZED", "WinSparkle not initialized");
        return true;
      }
      (this->*method.run)(call.arguments(), *result);
      return true;
    }
    result->NotImplemented();
    return true;
  });
  if (!answered) result->Error("INTERNAL_ERROR", "The call could not be answered");
}

void UpdateChannel::Initialize(const EncodableValue* arguments, Result& result) {
  const EncodableMap* map = method_arguments::AsMap(arguments);
  if (map == nullptr) {
    result.Error("INVALID_ARGUMENTS", "Arguments must be a map");
    return;
  }
  const EncodableValue* url = method_arguments::Find(*map, "appcastUrl");
  if (url == nullptr) {
    result.Error("INVALID_ARGUMENTS", "Missing appcastUrl");
    return;
  }
  const std::string* url_text = std::get_if<std::string>(url);
  // WinSparkle takes the URL NUL-terminated: one holding a NUL would reach it
  // cut short, as another address than the Dart program gave.
  if (url_text == nullptr || url_text->find('\0') != std::string::npos) {
    result.Error("INVALID_ARGUMENTS", "appcastUrl must be a string");
    return;
  }

  win_sparkle_set_appcast_url(url_text->c_str());
  if (IsTrue(arguments, "automaticallyChecksForUpdates")) {
    win_sparkle_set_automatic_check_for_updates(1);
  }
  win_sparkle_set_can_shutdown_callback(AllowShutdown);
  win_sparkle_set_shutdown_request_callback(IgnoreEvent);
  win_sparkle_set_did_find_update_callback(IgnoreEvent);
  win_sparkle_set_did_not_find_update_callback(IgnoreEvent);
  // A second initialize starts the library again without a cleanup between:
  // WinSparkle takes the new settings, and one cleanup at the end suffices.
  win_sparkle_init();
  initialised_ = true;
  result.Success(EncodableValue(true));
}

void UpdateChannel::CheckForUpdates(const EncodableValue* arguments, Result& result) {
  if (IsTrue(arguments, "silent")) {
    win_sparkle_check_update_without_ui();
  } else {
    win_sparkle_check_update_with_ui();
  }
  result.Success(EncodableValue(true));
}

void UpdateChannel::RestartApp(const EncodableValue*, Result& result) {
  // Restarting is WinSparkle's business once an update is found: this only
  // starts the check with its dialogs.
  win_sparkle_check_update_with_ui();
  result.Success(EncodableValue(true));
}

void UpdateChannel::Acknowledge(const EncodableValue*, Result& result) {
  // WinSparkle downloads, installs and cancels from its own dialogs.
  result.Success(EncodableValue(true));
}

void UpdateChannelRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  winutil::Guarded("UpdateChannelRegisterWithRegistrar", [registrar] {
    auto* windows_registrar = flutter::PluginRegistrarManager::GetInstance()
                                  ->GetRegistrar<flutter::PluginRegistrarWindows>(registrar);
    auto bridge = std::make_unique<UpdateChannel>(windows_registrar->messenger());
    bridge->HandleCallsOnChannel();
    windows_registrar->AddPlugin(std::move(bridge));
  });
}
