// Tesseract over a bitmap's pixels: the text lines in reading order, each in
// UTF-16 without its line break.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "profile_languages.h"

struct Pix;

namespace winrt_standin {

// `pixels`: a bitmap's 8- or 32-bit image (see software_bitmap.h), borrowed
// under the bitmap's lock. `resolution`: the dots per inch the image file
// stated, 0 when it stated none.
HRESULT RecognizeLines(const RecognitionLanguage& language, Pix* pixels, int resolution,
                       std::vector<std::wstring>* lines);

}  // namespace winrt_standin
