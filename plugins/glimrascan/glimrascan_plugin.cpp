#include "glimrascan_plugin.h"

#include <flutter/method_channel.h>
#include <flutter/plugin_registrar.h>
#include <flutter/standard_method_codec.h>
#include <method_arguments.h>
#include <winutil/c_boundary.h>

#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "image_file.h"
#include "ocr_error.h"
#include "windows_version.h"

namespace glimrascan {
namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using Result = flutter::MethodResult<EncodableValue>;

constexpr char kChannelName[] = "glimrascan";
constexpr char kInvalidArguments[] = "INVALID_ARGUMENTS";

// The system's version check; the pipeline calls the Windows Runtime itself.
const RecognitionPlatform& SystemRecognitionPlatform() {
  static const RecognitionPlatform platform{&IsWindowsVersionAtLeast};
  return platform;
}

// The value of kind T under the string key `key` of the argument map, or
// null once the call has been answered with its argument error: arguments
// that are not a map, no such key, or a value of another kind.
template <typename T>
const T* RequiredArgument(const EncodableValue* arguments, const char* key,
                          const char* missing_message, const char* mistyped_message,
                          Result& result) {
  const EncodableMap* map = method_arguments::AsMap(arguments);
  if (map == nullptr) {
    result.Error(kInvalidArguments, "Invalid argument format");
    return nullptr;
  }
  const EncodableValue* entry = method_arguments::Find(*map, key);
  if (entry == nullptr) {
    result.Error(kInvalidArguments, missing_message);
    return nullptr;
  }
  const T* value = std::get_if<T>(entry);
  if (value == nullptr) result.Error(kInvalidArguments, mistyped_message);
  return value;
}

void GetPlatformVersion(const EncodableValue*, Result& result,
                        const RecognitionPlatform& platform) {
  std::string version = "Windows ";
  if (platform.is_windows_at_least(10, 0, 0)) {
    version += "10+";
  } else if (platform.is_windows_at_least(6, 2, 0)) {
    version += "8";
  } else if (platform.is_windows_at_least(6, 1, 0)) {
    version += "7";
  }
  result.Success(EncodableValue(version));
}

void RecognizeText(const EncodableValue* arguments, Result& result,
                   const RecognitionPlatform& platform) {
  const auto* path = RequiredArgument<std::string>(
      arguments, "imagePath", "Missing imagePath argument", "Invalid imagePath type", result);
  if (path == nullptr) return;
  // The file stays open until the pipeline has returned.
  ImageFile file = ImageFile::Open(*path);
  if (!file.is_open()) {
    result.Error("FILE_READ_ERROR", "Failed to read image file");
    return;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = file.ReadAll();
  } catch (const std::bad_alloc&) {
    // A file larger than the memory left.
    AnswerOutOfMemory(result);
    return;
  }
  RecognizeImage(platform, ImageBytes{bytes.data(), bytes.size()}, result);
}

void RecognizeTextFromBytes(const EncodableValue* arguments, Result& result,
                            const RecognitionPlatform& platform) {
  // Only a byte list: a list of integers or a string is another kind.
  const auto* bytes = RequiredArgument<std::vector<uint8_t>>(
      arguments, "imageBytes", "Missing imageBytes argument", "Invalid imageBytes type", result);
  if (bytes == nullptr) return;
  // The message's own bytes, not a copy.
  RecognizeImage(platform, ImageBytes{bytes->data(), bytes->size()}, result);
}

void IsOcrAvailable(const EncodableValue*, Result& result, const RecognitionPlatform& platform) {
  result.Success(EncodableValue(platform.is_windows_at_least(10, 0, 0)));
}

struct Method {
  std::string_view name;
  void (*run)(const EncodableValue* arguments, Result& result, const RecognitionPlatform& platform);
};

// In the order the names are compared.
constexpr Method kMethods[] = {
    {"getPlatformVersion", &GetPlatformVersion},
    {"recognizeText", &RecognizeText},
    {"recognizeTextFromBytes", &RecognizeTextFromBytes},
    {"isOCRAvailable", &IsOcrAvailable},
};

}  // namespace

void HandleGlimrascanMethodCall(const flutter::MethodCall<EncodableValue>& call, Result& result,
                                const RecognitionPlatform& platform) noexcept {
  const bool answered = winutil::Guarded("glimrascan method call", false, [&] {
    for (const Method& method : kMethods) {
      if (call.method_name() == method.name) {
        method.run(call.arguments(), result, platform);
        return true;
      }
    }
    result.NotImplemented();
    return true;
  });
  // Only an allocation of the arguments' checks can fail there; the call
  // still gets an answer.
  if (!answered) AnswerOutOfMemory(result);
}

GlimrascanPlugin::~GlimrascanPlugin() = default;

void GlimrascanPlugin::HandleMethodCall(const flutter::MethodCall<EncodableValue>& call,
                                        std::unique_ptr<Result> result) {
  HandleGlimrascanMethodCall(call, *result, SystemRecognitionPlatform());
}

void GlimrascanPlugin::RegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar_ref) noexcept {
  // Out of memory at start-up: the channel stays unanswered, the host runs.
  winutil::Guarded("GlimrascanPluginCApiRegisterWithRegistrar", [&] {
    auto* registrar = flutter::PluginRegistrarManager::GetInstance()
                          ->GetRegistrar<flutter::PluginRegistrarWindows>(registrar_ref);
    auto channel = std::make_unique<flutter::MethodChannel<EncodableValue>>(
        registrar->messenger(), kChannelName, &flutter::StandardMethodCodec::GetInstance());
    auto plugin = std::make_unique<GlimrascanPlugin>();
    GlimrascanPlugin* handler = plugin.get();
    channel->SetMethodCallHandler([handler](const auto& call, auto result) {
      handler->HandleMethodCall(call, std::move(result));
    });
    registrar->AddPlugin(std::move(plugin));
    // The channel object goes here; its handler stays with the messenger.
  });
}

}  // namespace glimrascan
