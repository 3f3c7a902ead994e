#include "recognizer.h"

#include <leptonica/allheaders.h>

#include <memory>

#include "journal.h"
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

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using UniquePix = std::unique_ptr<Pix, PixDeleter>;

// Whether every pixel of a Bgra8 bitmap is an opaque grey (a bilevel or
// grey page decodes so): Tesseract then reads it as 8-bit grey, which
// thresholds alike and takes a quarter of the memory.
bool IsOpaqueGray(const Bitmap& bitmap) {
  for (int y = 0; y < bitmap.height; ++y) {
    const BYTE* pixel = bitmap.pixels + static_cast<size_t>(y) * bitmap.stride;
    for (int x = 0; x < bitmap.width; ++x, pixel += 4) {
      if (pixel[0] != pixel[1] || pixel[1] != pixel[2] || pixel[3] != 255) return false;
    }
  }
  return true;
}

// The bitmap as Leptonica lays pixels out (each 32-bit word holds its
// first pixel in the top byte): 8-bit grey, or 32-bit colour with
// translucent pixels blended onto white, as Tesseract's command line reads
// an image file with an alpha channel.
UniquePix ToPix(const Bitmap& bitmap) {
  const bool gray = bitmap.bytes_per_pixel == 1 || IsOpaqueGray(bitmap);
  // Zeroed, so the padding at the end of each row is defined.
  UniquePix pix(pixCreate(bitmap.width, bitmap.height, gray ? 8 : 32));
  if (!pix) return nullptr;
  l_uint32* row = pixGetData(pix.get());
  const int words_per_row = pixGetWpl(pix.get());
  for (int y = 0; y < bitmap.height; ++y, row += words_per_row) {
    const BYTE* in = bitmap.pixels + static_cast<size_t>(y) * bitmap.stride;
    if (bitmap.bytes_per_pixel == 1) {
      for (int x = 0; x < bitmap.width; ++x) SET_DATA_BYTE(row, x, in[x]);
    } else if (gray) {
      for (int x = 0; x < bitmap.width; ++x) SET_DATA_BYTE(row, x, in[4 * x]);
    } else {
      for (int x = 0; x < bitmap.width; ++x, in += 4) {
        const unsigned alpha = in[3];
        auto onWhite = [alpha](unsigned value) {
          return alpha == 255 ? value : (value * alpha + 255 * (255 - alpha) + 127) / 255;
        };
        row[x] = (onWhite(in[2]) << 24) | (onWhite(in[1]) << 16) | (onWhite(in[0]) << 8);
      }
    }
  }
  pixSetResolution(pix.get(), bitmap.resolution, bitmap.resolution);
  return pix;
}

}  // namespace

HRESULT RecognizeLines(const RecognitionLanguage& language, const Bitmap& bitmap,
                       std::vector<std::wstring>* lines) {
  lines->clear();
  EngineLease engine;
  HRESULT hr = LeaseEngine(language, &engine);
  if (FAILED(hr)) return hr;
  UniquePix pix = ToPix(bitmap);
  if (!pix) return E_OUTOFMEMORY;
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
