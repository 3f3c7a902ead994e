// Tesseract over a Gray8 or Bgra8 bitmap: the text lines in reading order, each in
// UTF-16 without its line break.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "profile_languages.h"

namespace winrt_standin {

struct Bitmap {
  const BYTE* pixels;
  int bytes_per_pixel;  // 1: Gray8, 4: Bgra8
  int width;
  int height;
  int stride;
  // Dots per inch the image file stated; 0 when it stated none.
  int resolution;
};

HRESULT RecognizeLines(const RecognitionLanguage& language, const Bitmap& bitmap,
                       std::vector<std::wstring>* lines);

}  // namespace winrt_standin
