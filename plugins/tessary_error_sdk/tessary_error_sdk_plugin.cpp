#include "tessary_error_sdk_plugin.h"

#include <flutter_support/method_arguments.h>
#include <flutter_support/method_dispatch.h>

#include <string>
#include <utility>

#include "crash_handlers.h"
#include "crash_store.h"
#include "crash_trigger.h"
#include "crash_report.h"
#include "platform_calls.h"

namespace tessary_error_sdk {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using Result = TessaryErrorSdkPlugin::Result;

constexpr char kChannelName[] = "tessary_error_sdk";
// Every method answers as its last step, so an exception out of one left
// the call unanswered. Out of memory, most likely: an empty list would tell
// the Dart program there is no report.
constexpr flutter_support::CallGuard kGuard{kChannelName, &flutter_support::AnswerInternalError};

void Initialize(const EncodableValue*, Result& result) {
  // The hooks were installed at registration.
  result.Success(EncodableValue(true));
}

void ReadCrashes(const EncodableValue*, Result& result) {
  EncodableList reports;
  // The bytes go as they are: the Dart program parses them itself.
  for (std::string& raw : ReadStoredReports(PlatformCallsInForce())) {
    reports.emplace_back(EncodableMap{{EncodableValue("raw"), EncodableValue(std::move(raw))}});
  }
  result.Success(EncodableValue(std::move(reports)));
}

void ClearCrashes(const EncodableValue*, Result& result) {
  ClearStoredReports(PlatformCallsInForce());
  result.Success(EncodableValue(true));
}

void GetMinidumpPath(const EncodableValue*, Result& result) {
  result.Success(EncodableValue(WideToUtf8(GetMinidumpDirectory(PlatformCallsInForce()))));
}

void TriggerCrash(const EncodableValue* arguments, Result& result) {
  const std::string* given = flutter_support::FindAs<std::string>(arguments, "type");
  const std::string type = given != nullptr ? *given : "crash";
  // Answered before the fault; whether the answer arrives is not certain.
  result.Success(EncodableValue(true));
  ProvokeCrash(type);
}

using Method = flutter_support::Method<void (*)(const EncodableValue* arguments, Result& result)>;

// Names compared byte for byte, in this order.
constexpr Method kMethods[] = {
    {"initialize", &Initialize},     {"readCrashes", &ReadCrashes},
    {"clearCrashes", &ClearCrashes}, {"getMinidumpPath", &GetMinidumpPath},
    {"triggerCrash", &TriggerCrash},
};

}  // namespace

TessaryErrorSdkPlugin::TessaryErrorSdkPlugin(flutter::BinaryMessenger* messenger)
    : channel_(messenger, kChannelName) {
  channel_.HandleCallsWith(this, &TessaryErrorSdkPlugin::DispatchMethodCall);
}

TessaryErrorSdkPlugin::~TessaryErrorSdkPlugin() = default;

void TessaryErrorSdkPlugin::DispatchMethodCall(const flutter::MethodCall<EncodableValue>& call,
                                               std::unique_ptr<Result> result) {
  flutter_support::DispatchMethodCall(kGuard, kMethods, call, *result, [&](const Method& method) {
    method.run(call.arguments(), *result);
  });
}

void TessaryErrorSdkPlugin::RegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  InstallCrashHandlers();
  flutter_support::AddPluginToRegistrar<TessaryErrorSdkPlugin>(registrar);
}

}  // namespace tessary_error_sdk
