// Windows.Media.Ocr.OcrEngine: one recognition language of the user's, and
// recognition on a worker thread.
#pragma once

#include <winrt_abi/ocr.h>

namespace winrt_standin {

// The largest width and height RecognizeAsync takes (MaxImageDimension).
inline constexpr INT32 kMaxImageDimension = 10000;

// TryCreateFromUserProfileLanguages: S_OK and a null engine when none of the
// user's languages is installed.
HRESULT TryCreateOcrEngineFromUserProfileLanguages(winrt_abi::IOcrEngine** engine);

}  // namespace winrt_standin
