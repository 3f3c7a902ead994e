#include "recognizer.h"

#include <memory>

#include "journal.h"
#include "leptonica_pix.h"
#include "resident_engines.h"
#include "resident_engine.h"

namespace winrt_standin {
namespace {

std::wstring Utf8ToUtf16(const char* text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
  wide.resize(static_cast<size_t>(size - 1));
  return wide;
}

// A line without the break and spaces Tesseract ends it with.
std::wstring TrimmedLine(const char* text) {
  std::wstring line = Utf8ToUtf16(text);
  while (!line.empty() && (line.back() == L'\n' || line.back() == L' ' || line.back() == L'\r')) {
    line.pop_back();
  }
  return line;
}

// Whether every pixel of a 32-bit image is grey (a bilevel or grey page
// decodes to Bgra8 so).
bool IsGray(Pix* pixels) {
  const l_int32 width = pixGetWidth(pixels);
  const l_int32 height = pixGetHeight(pixels);
  const l_int32 words_per_row = pixGetWpl(pixels);
  const l_uint32* row = pixGetData(pixels);
  for (l_int32 y = 0; y < height; ++y, row += words_per_row) {
    for (l_int32 x = 0; x < width; ++x) {
      const l_uint32 word = row[x];
      const l_uint32 red = word >> 24;
      if (((word >> 16) & 0xFF) != red || ((word >> 8) & 0xFF) != red) return false;
    }
  }
  return true;
}

// What Tesseract reads: a grey page as 8-bit grey, which thresholds alike
// and takes a quarter of the memory; else the bitmap's own image, shared.
UniquePix ImageForTesseract(Pix* pixels) {
  if (pixGetDepth(pixels) != 32 || !IsGray(pixels)) return UniquePix(pixClone(pixels));
  const l_int32 width = pixGetWidth(pixels);
  const l_int32 height = pixGetHeight(pixels);
  UniquePix gray(pixCreate(width, height, 8));
  if (!gray) return nullptr;
  const l_int32 in_words = pixGetWpl(pixels);
  const l_int32 out_words = pixGetWpl(gray.get());
  const l_uint32* in = pixGetData(pixels);
  l_uint32* out = pixGetData(gray.get());
  for (l_int32 y = 0; y < height; ++y, in += in_words, out += out_words) {
    for (l_int32 x = 0; x < width; ++x) SET_DATA_BYTE(out, x, in[x] >> 24);
  }
  return gray;
}

}  // namespace

HRESULT RecognizeLines(const RecognitionLanguage& language, Pix* pixels, int resolution,
                       std::vector<std::wstring>* lines) {
  lines->clear();
  EngineLease engine;
  HRESULT hr = LeaseEngine(language, &engine);
  if (FAILED(hr)) return hr;
  UniquePix pix = ImageForTesseract(pixels);
  if (!pix) return E_OUTOFMEMORY;
  pixSetResolution(pix.get(), resolution, resolution);
  std::vector<std::string> texts;
  {
    const JournalTimer timer("tesseract_recognize");
    if (!engine->Recognize(pix.release(), &texts)) return E_FAIL;
  }
  for (const std::string& text : texts) {
    std::wstring line = TrimmedLine(text.c_str());
    if (!line.empty()) lines->push_back(std::move(line));
  }
  return S_OK;
}

}  // namespace winrt_standin
