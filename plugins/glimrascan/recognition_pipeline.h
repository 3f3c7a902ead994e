// The recognition pipeline: an encoded image, as a block of bytes, turned
// into its text with the Windows Runtime's OCR engine, and the method call's
// result completed with that text or with an error.
#pragma once

#include <windows.h>
#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <cstddef>
#include <cstdint>

namespace glimrascan {

// A block of image bytes, borrowed for one call.
struct ImageBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Whether the running Windows is at least major.minor with the given
// service pack.
using VersionTest = bool (*)(DWORD major, DWORD minor, WORD service_pack_major);

// What the pipeline takes of the system besides the Windows Runtime, which
// it calls itself: the plug-in passes the system's version check, tests one
// that answers any version.
struct RecognitionPlatform {
  VersionTest is_windows_at_least = nullptr;
};

// Recognises the image in `bytes` and completes `result` before returning:
// success with the lines' text joined by "\n", or one of the errors
// "UNSUPPORTED_VERSION", "OCR_ENGINE_ERROR" or "OCR_ERROR", without details.
// Every runtime object is released before it returns; nothing is kept.
void RecognizeImage(const RecognitionPlatform& platform, ImageBytes bytes,
                    flutter::MethodResult<flutter::EncodableValue>& result) noexcept;

}  // namespace glimrascan
