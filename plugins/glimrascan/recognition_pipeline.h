// The recognition pipeline: an encoded image, as a block of bytes, turned
// into its text with the runtime's OCR engine, and the method call's result
// completed with that text or with an error.
#pragma once

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "recognition_runtime.h"

namespace glimrascan {

// A block of image bytes, borrowed for one call.
struct ImageBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Whether the running Windows is at least major.minor with the given
// service pack.
using VersionTest = bool (*)(DWORD major, DWORD minor, WORD service_pack_major);

// What the pipeline uses of the system; the plug-in passes the system's
// version check and Windows Runtime binding, tests pass fakes.
struct RecognitionPlatform {
  VersionTest is_windows_at_least = nullptr;
  // A runtime for one call, created after the version gate has passed.
  std::function<std::unique_ptr<RecognitionRuntime>()> create_runtime;
};

// Recognises the image in `bytes` and completes `result` before returning:
// success with the lines' text joined by "\n", or one of the errors
// "UNSUPPORTED_VERSION", "OCR_ENGINE_ERROR" or "OCR_ERROR", without details.
// Every runtime object is released before it returns; nothing is kept.
void RecognizeImage(const RecognitionPlatform& platform, ImageBytes bytes,
                    flutter::MethodResult<flutter::EncodableValue>& result) noexcept;

}  // namespace glimrascan
