// Tesseract over a Bgra8 bitmap: the text lines in reading order, each in
// UTF-16 without its line break.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "profile_languages.h"

namespace winrt_standin {

struct Bitmap {
  const BYTE* bgra;
  int width;
  int height;
  int stride;
};

HRESULT RecognizeLines(const RecognitionLanguage& language, const Bitmap& bitmap,
                       std::vector<std::wstring>* lines);

}  // namespace winrt_standin
