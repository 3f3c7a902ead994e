/*
 * Answers the channel's method calls from a table that pairs each name with a free function taking
 * the arguments, the result and a platform. Both recognition methods end in RecognizeImage and
 * differ in where the bytes come from: a file read whole, or the message itself. The functions
 * keep no state between calls. Work runs on the calling thread, which waits until recognition has
 * finished.
 */
#include "glimrascan_plugin.h"

#include <flutter_support/method_arguments.h>
#include <flutter_support/method_dispatch.h>

#include <new>
#include <string>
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
// Only an allocation of the arguments' checks can fail there; the call
// still gets an answer.
constexpr flutter_support::CallGuard kGuard{"glimrascan method call", &AnswerOutOfMemory};

// The system's version check; the pipeline calls the Windows Runtime itself.
const RecognitionPlatform& SystemRecognitionPlatform() {
  static const RecognitionPlatform platform{&IsWindowsVersionAtLeast};
  return platform;
}

constexpr char kInvalidArgumentFormat[] = "Invalid argument format";

void GetPlatformVersion(const EncodableValue*, Result& result,
                        const RecognitionPlatform& platform) {
  // The tests go from newest to oldest, because an at-least test for 6.1 also holds on 10.0.
  // Version 6.3 fails the first, passes 6.2 and answers "Windows 8"; anything below 6.1 answers
  // "Windows " with nothing after it.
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
  const auto* path = flutter_support::RequiredArgument<std::string>(
      arguments, "imagePath",
      {kInvalidArgumentFormat, "Missing imagePath argument", "Invalid imagePath type"}, result);
  // The result has already been answered with one of the messages above; a second answer here
  // would break the exactly-once rule.
  if (path == nullptr) return;
  // The file stays open until the pipeline has returned.
  ImageFile file = ImageFile::Open(*path);
  // An empty path, invalid UTF-8, a missing file, a folder and a device all arrive here as a
  // closed file and share one error.
  if (!file.is_open()) {
    result.Error("FILE_READ_ERROR", "Failed to read image file");
    return;
  }
  std::vector<uint8_t> bytes;
  try {
    // A failed read is not reported: the bytes read so far, perhaps none, go on to the pipeline.
    bytes = file.ReadAll();
  } catch (const std::bad_alloc&) {
    // A file larger than the memory left.
    AnswerOutOfMemory(result);
    return;
  }
  // The pipeline borrows the block, so the vector must live until this call returns.
  RecognizeImage(platform, ImageBytes{bytes.data(), bytes.size()}, result);
}

void RecognizeTextFromBytes(const EncodableValue* arguments, Result& result,
                            const RecognitionPlatform& platform) {
  // Only a byte list: a list of integers or a string is another kind.
  const auto* bytes = flutter_support::RequiredArgument<std::vector<uint8_t>>(
      arguments, "imageBytes",
      {kInvalidArgumentFormat, "Missing imageBytes argument", "Invalid imageBytes type"}, result);
  if (bytes == nullptr) return;
  // The message's own bytes, not a copy.
  RecognizeImage(platform, ImageBytes{bytes->data(), bytes->size()}, result);
}

void IsOcrAvailable(const EncodableValue*, Result& result, const RecognitionPlatform& platform) {
  // The same gate as RecognizeImage's. True does not promise an engine: without a recognisable
  // profile language, recognition still answers OCR_ENGINE_ERROR.
  result.Success(EncodableValue(platform.is_windows_at_least(10, 0, 0)));
}

using Method = flutter_support::Method<void (*)(const EncodableValue* arguments, Result& result,
                                                const RecognitionPlatform& platform)>;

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
  flutter_support::DispatchMethodCall(kGuard, kMethods, call, result, [&](const Method& method) {
    method.run(call.arguments(), result, platform);
  });
}

GlimrascanPlugin::GlimrascanPlugin(flutter::BinaryMessenger* messenger)
    : channel_(messenger, kChannelName) {
  // The handler is bound to this object's address, so the plug-in must stay in place while the
  // channel can call it.
  channel_.HandleCallsWith(this, &GlimrascanPlugin::HandleMethodCall);
}

GlimrascanPlugin::~GlimrascanPlugin() = default;

// The result is freed on return, so no method may keep a reference to it for a later answer.
void GlimrascanPlugin::HandleMethodCall(const flutter::MethodCall<EncodableValue>& call,
                                        std::unique_ptr<Result> result) {
  HandleGlimrascanMethodCall(call, *result, SystemRecognitionPlatform());
}

void GlimrascanPlugin::RegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  flutter_support::AddPluginToRegistrar<GlimrascanPlugin>(registrar);
}

}  // namespace glimrascan
