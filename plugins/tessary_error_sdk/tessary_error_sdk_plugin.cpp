#include "tessary_error_sdk_plugin.h"

#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <method_arguments.h>
#include <winutil/c_boundary.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "crash_handlers.h"
#include "crash_store.h"
#include "crash_trigger.h"
#include "report_file.h"

namespace tessary_error_sdk {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using Result = TessaryErrorSdkPlugin::Result;

constexpr char kChannelName[] = "tessary_error_sdk";

void Initialize(const EncodableValue*, Result& result) {
  // The hooks were installed at registration.
  result.Success(EncodableValue(true));
}

void ReadCrashes(const EncodableValue*, Result& result) {
  EncodableList reports;
  // The bytes go as they are: the Dart program parses them itself.
  for (std::string& raw : ReadStoredReports()) {
    reports.emplace_back(EncodableMap{{EncodableValue("raw"), EncodableValue(std::move(raw))}});
  }
  result.Success(EncodableValue(std::move(reports)));
}

void ClearCrashes(const EncodableValue*, Result& result) {
  ClearStoredReports();
  result.Success(EncodableValue(true));
}

void GetMinidumpPath(const EncodableValue*, Result& result) {
  result.Success(EncodableValue(WideToUtf8(GetMinidumpDirectory())));
}

void TriggerCrash(const EncodableValue* arguments, Result& result) {
  const std::string* given = method_arguments::FindAs<std::string>(arguments, "type");
  const std::string type = given != nullptr ? *given : "crash";
  // Answered before the fault; whether the answer arrives is not certain.
  result.Success(EncodableValue(true));
  ProvokeCrash(type);
}

struct Method {
  std::string_view name;
  void (*run)(const EncodableValue* arguments, Result& result);
};

// Names compared byte for byte, in this order.
constexpr Method kMethods[] = {
    {"initialize", &Initialize},     {"readCrashes", &ReadCrashes},
    {"clearCrashes", &ClearCrashes}, {"getMinidumpPath", &GetMinidumpPath},
    {"triggerCrash", &TriggerCrash},
};

}  // namespace

TessaryErrorSdkPlugin::TessaryErrorSdkPlugin(std::shared_ptr<Channel> channel)
    : channel_(std::move(channel)) {}

TessaryErrorSdkPlugin::~TessaryErrorSdkPlugin() = default;

void TessaryErrorSdkPlugin::DispatchMethodCall(const flutter::MethodCall<EncodableValue>& call,
                                               std::unique_ptr<Result> result) {
  for (const Method& method : kMethods) {
    if (call.method_name() != method.name) continue;
    const bool answered = winutil::Guarded("tessary_error_sdk", false, [&] {
      method.run(call.arguments(), *result);
      return true;
    });
    // Every method answers as its last step, so nothing was answered yet.
    // Out of memory, most likely: an empty list would tell the Dart program
    // there is no report, and letting the exception into the engine would
    // end the process.
    if (!answered) result->Error("INTERNAL_ERROR", "The call could not be answered");
    return;
  }
  result->NotImplemented();
}

void TessaryErrorSdkPlugin::RegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar_ref) {
  auto* registrar =
      flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(
          registrar_ref);
  InstallCrashHandlers();
  auto channel = std::make_shared<Channel>(registrar->messenger(), kChannelName,
                                           &flutter::StandardMethodCodec::GetInstance());
  auto plugin = std::make_unique<TessaryErrorSdkPlugin>(channel);
  // The registrar owns the plug-in, whose channel owns this handler: the
  // handler refers to the plug-in without owning it.
  TessaryErrorSdkPlugin* handler = plugin.get();
  channel->SetMethodCallHandler([handler](const auto& call, auto result) {
    handler->DispatchMethodCall(call, std::move(result));
  });
  registrar->AddPlugin(std::move(plugin));
  channel.reset();
}

}  // namespace tessary_error_sdk
