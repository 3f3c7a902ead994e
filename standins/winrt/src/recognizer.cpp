#include "recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

#include "journal.h"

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

}  // namespace

HRESULT RecognizeLines(const RecognitionLanguage& language, const Bitmap& bitmap,
                       std::vector<std::wstring>* lines) {
  lines->clear();
  tesseract::TessBaseAPI api;
  {
    const JournalTimer timer("tesseract_init");
    if (api.Init(language.tessdata_folder.c_str(), language.tesseract_code.c_str(),
                 tesseract::OEM_LSTM_ONLY) != 0) {
      return E_FAIL;
    }
  }
  // Tesseract reads grey pixels: Gray8 as it is, Bgra8 through the usual
  // luma weights.
  std::vector<unsigned char> gray;
  const unsigned char* image = bitmap.pixels;
  int stride = bitmap.stride;
  if (bitmap.bytes_per_pixel == 4) {
    gray.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
      const BYTE* row = bitmap.pixels + static_cast<size_t>(y) * bitmap.stride;
      unsigned char* out = gray.data() + static_cast<size_t>(y) * bitmap.width;
      for (int x = 0; x < bitmap.width; ++x) {
        const BYTE* pixel = row + x * 4;
        out[x] = static_cast<unsigned char>((pixel[0] * 29 + pixel[1] * 150 + pixel[2] * 77) >> 8);
      }
    }
    image = gray.data();
    stride = bitmap.width;
  }
  const JournalTimer timer("tesseract_recognize");
  api.SetImage(image, bitmap.width, bitmap.height, 1, stride);
  if (api.Recognize(nullptr) != 0) return E_FAIL;
  std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
  if (!iterator) return S_OK;
  do {
    std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (!text) continue;
    std::wstring line = TrimmedLine(text.get());
    if (!line.empty()) lines->push_back(std::move(line));
  } while (iterator->Next(tesseract::RIL_TEXTLINE));
  return S_OK;
}

}  // namespace winrt_standin
