#include "glimrascan_plugin.h"

#include <flutter/method_channel.h>
#include <flutter/plugin_registrar.h>
#include <flutter/standard_method_codec.h>

#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "image_file.h"

namespace glimrascan {
namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using Result = flutter::MethodResult<EncodableValue>;

constexpr char kChannelName[] = "glimrascan";
constexpr char kInvalidArguments[] = "INVALID_ARGUMENTS";

// The map the arguments hold, or null when they are absent or something else.
const EncodableMap* ArgumentMap(const EncodableValue* arguments) {
  return arguments != nullptr ? std::get_if<EncodableMap>(arguments) : nullptr;
}

// The value under the string key `key`, or null when there is none.
const EncodableValue* Lookup(const EncodableMap& map, const char* key) {
  auto it = map.find(EncodableValue(key));
  return it != map.end() ? &it->second : nullptr;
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
  const EncodableMap* map = ArgumentMap(arguments);
  if (map == nullptr) {
    result.Error(kInvalidArguments, "Invalid argument format");
    return;
  }
  const EncodableValue* value = Lookup(*map, "imagePath");
  if (value == nullptr) {
    result.Error(kInvalidArguments, "Missing imagePath argument");
    return;
  }
  const std::string* path = std::get_if<std::string>(value);
  if (path == nullptr) {
    result.Error(kInvalidArguments, "Invalid imagePath type");
    return;
  }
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
    // A file larger than the memory left: the pipeline's own answer for
    // running out of memory.
    result.Error("OCR_ERROR", "OCR failed: bad allocation");
    return;
  }
  RecognizeImage(platform, ImageBytes{bytes.data(), bytes.size()}, result);
}

void RecognizeTextFromBytes(const EncodableValue* arguments, Result& result,
                            const RecognitionPlatform& platform) {
  const EncodableMap* map = ArgumentMap(arguments);
  if (map == nullptr) {
    result.Error(kInvalidArguments, "Invalid argument format");
    return;
  }
  const EncodableValue* value = Lookup(*map, "imageBytes");
  if (value == nullptr) {
    result.Error(kInvalidArguments, "Missing imageBytes argument");
    return;
  }
  const auto* bytes = std::get_if<std::vector<uint8_t>>(value);
  if (bytes == nullptr) {
    result.Error(kInvalidArguments, "Invalid imageBytes type");
    return;
  }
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
  try {
    for (const Method& method : kMethods) {
      if (call.method_name() == method.name) {
        method.run(call.arguments(), result, platform);
        return;
      }
    }
    result.NotImplemented();
  } catch (...) {
    // Only an allocation of the arguments' checks can fail here; the call
    // still gets an answer, and nothing unwinds into the engine.
    result.Error("OCR_ERROR", "OCR failed: bad allocation");
  }
}

GlimrascanPlugin::~GlimrascanPlugin() = default;

void GlimrascanPlugin::HandleMethodCall(const flutter::MethodCall<EncodableValue>& call,
                                        std::unique_ptr<Result> result) {
  HandleGlimrascanMethodCall(call, *result, SystemRecognitionPlatform());
}

void GlimrascanPlugin::RegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar_ref) noexcept {
  try {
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
  } catch (...) {
    // Out of memory at start-up: the channel stays unanswered, the host runs.
  }
}

}  // namespace glimrascan
