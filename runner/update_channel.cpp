#include "update_channel.h"

#include <flutter_support/method_arguments.h>
#include <flutter_support/method_dispatch.h>
#include <winsparkle.h>
#include <winutil/c_boundary.h>

#include <string>
#include <string_view>
#include <variant>

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

constexpr char kChannelName[] = "com.tessary.update";
constexpr flutter_support::CallGuard kGuard{kChannelName, &flutter_support::AnswerInternalError};

// WinSparkle calls these from its own threads: they touch nothing and
// return at once. Quitting stays the Dart program's decision, so a
// shutdown request is not acted on here.
int __cdecl AllowShutdown() noexcept { return 1; }
void __cdecl IgnoreEvent() noexcept {}

// Whether the arguments' map holds true under `key`.
bool IsTrue(const EncodableValue* arguments, const char* key) {
  const bool* flag = flutter_support::FindAs<bool>(arguments, key);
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
    : channel_(messenger, kChannelName) {
  channel_.HandleCallsWith(this, &UpdateChannel::HandleMethodCall);
}

UpdateChannel::~UpdateChannel() {
  if (initialised_) win_sparkle_cleanup();
}

void UpdateChannel::HandleMethodCall(const flutter::MethodCall<EncodableValue>& call,
                                     std::unique_ptr<Result> result) {
  flutter_support::DispatchMethodCall(kGuard, kMethods, call, *result, [&](const Method& method) {
    if (method.needs_initialised && !initialised_) {
      result->Error("NOT_INITIALIZED", "WinSparkle not initialized");
      return;
    }
    (this->*method.run)(call.arguments(), *result);
  });
}

void UpdateChannel::Initialize(const EncodableValue* arguments, Result& result) {
  const std::string* url = flutter_support::RequiredArgument<std::string>(
      arguments, "appcastUrl",
      {"Arguments must be a map", "Missing appcastUrl", "appcastUrl must be a string"}, result);
  if (url == nullptr) return;
  // WinSparkle takes the URL NUL-terminated: one holding a NUL would reach it
  // cut short, as another address than the Dart program gave.
  if (url->find('\0') != std::string::npos) {
    result.Error(flutter_support::kInvalidArguments, "appcastUrl must be a string");
    return;
  }

  win_sparkle_set_appcast_url(url->c_str());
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
  // Out of memory at start-up: the channel stays unanswered, the host runs.
  winutil::Guarded("UpdateChannelRegisterWithRegistrar", [registrar] {
    flutter_support::AddPluginToRegistrar<UpdateChannel>(registrar);
  });
}
