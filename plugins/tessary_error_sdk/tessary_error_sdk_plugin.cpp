#include "tessary_error_sdk_plugin.h"

#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <method_arguments.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include <winutil/unique_resource.h>

#include "crash_handlers.h"
#include "crash_store.h"
#include "crash_trigger.h"

namespace tessary_error_sdk {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using Result = TessaryErrorSdkPlugin::Result;

constexpr char kChannelName[] = "tessary_error_sdk";

// The whole file, read shared with writers (a report may be being written
// this moment); false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes) {
  winutil::UniqueFileHandle file(::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  // Reads until a read comes back short, which for a file is its end: a
  // report (a few KiB) takes one read. Under Wine every call is a server
  // round trip, so no size query first.
  constexpr std::size_t kChunk = 64 * 1024;
  std::string content;
  for (;;) {
    const std::size_t used = content.size();
    content.resize(used + kChunk);
    DWORD read = 0;
    if (!::ReadFile(file.get(), content.data() + used, static_cast<DWORD>(kChunk), &read,
                    nullptr)) {
      return false;
    }
    content.resize(used + read);
    if (read < kChunk) break;
  }
  *bytes = std::move(content);
  return true;
}

void Initialize(const EncodableValue*, Result& result) {
  // The hooks were installed at registration.
  result.Success(EncodableValue(true));
}

void ReadCrashes(const EncodableValue*, Result& result) {
  const std::wstring folder = GetCrashLogDirectory();
  EncodableList reports;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(folder), ec) && !ec) {
    for (const std::filesystem::path& path : ListStoredReports(folder)) {
      std::string raw;
      // The bytes go as they are: the Dart program parses them itself.
      if (ReadWholeFile(path, &raw)) {
        reports.emplace_back(EncodableMap{{EncodableValue("raw"), EncodableValue(std::move(raw))}});
      }
    }
  }
  result.Success(EncodableValue(std::move(reports)));
}

void ClearCrashes(const EncodableValue*, Result& result) {
  // Only the reports: minidumps, other files and sub-folders stay.
  for (const std::filesystem::path& path : ListStoredReports(GetCrashLogDirectory())) {
    ::DeleteFileW(path.c_str());
  }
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
    try {
      method.run(call.arguments(), *result);
    } catch (...) {
      // Every method answers as its last step, so nothing was answered yet.
      // Out of memory, most likely: an empty list would tell the Dart
      // program there is no report, and letting the exception into the
      // engine would end the process.
      result->Error("INTERNAL_ERROR", "The call could not be answered");
    }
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
