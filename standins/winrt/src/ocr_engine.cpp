/*
 * Creates an engine for the user's language and runs recognitions with it. The factory finds the
 * language and stores it in the engine; RecognizeAsync checks the bitmap, then hands
 * StartOperation a piece of work that reads the pixels under the bitmap's lock and wraps the lines
 * in an OCR result. The engine itself holds only the language, which does not change after
 * construction.
 */
#include "ocr_engine.h"

#include <winrt_abi/class_names.h>
#include <winutil/c_boundary.h>
#include <winutil/com_ptr.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async_operation.h"
#include "faults.h"
#include "journal.h"
#include "ocr_result.h"
#include "profile_languages.h"
#include "recognizer.h"
#include "runtime_object.h"
#include "software_bitmap.h"

namespace winrt_standin {
namespace {

constexpr wchar_t kRecognizeOperation[] = L"Windows.Media.Ocr.OcrRecognizeOperation";

class OcrEngine final : public RuntimeObject<winrt_abi::IOcrEngine> {
 public:
  explicit OcrEngine(RecognitionLanguage language)
      : RuntimeObject(winrt_abi::kOcrEngine), language_(std::move(language)) {}

  HRESULT STDMETHODCALLTYPE
  RecognizeAsync(winrt_abi::ISoftwareBitmap* bitmap,
                 winrt_abi::IAsyncOperation<winrt_abi::IOcrResult*>** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // Unusable bitmaps are refused by the call itself, before any operation exists. A side of
    // 10000 pixels still passes; 10001 does not.
    if (bitmap == nullptr) return E_INVALIDARG;
    winutil::ComPtr<SoftwareBitmap> pixels;
    // Only the stand-in's own bitmaps carry pixels it can read.
    if (FAILED(bitmap->QueryInterface(SoftwareBitmap::kIid, pixels.put_void()))) {
      return E_INVALIDARG;
    }
    if (pixels->width() > kMaxImageDimension || pixels->height() > kMaxImageDimension) {
      return E_INVALIDARG;
    }
    return winutil::GuardedHResult("OcrEngine::RecognizeAsync", [&] {
      // The work captures this copy and the bitmap pointer by value, because it may run after this
      // call has returned and must not reach into the engine or its locals.
      const RecognitionLanguage language = language_;
      return StartOperation<winrt_abi::IOcrResult*>(
          Operation::kRecognize, kRecognizeOperation,
          [pixels, language](winrt_abi::IOcrResult** ocr_result) {
            const JournalTimer timer("recognize");
            // Read when the work runs, not when the call is made. Scripted lines skip both the
            // lock and Tesseract.
            if (std::optional<std::vector<std::wstring>> scripted = ScriptedLines()) {
              return CreateOcrResult(std::move(*scripted), ocr_result);
            }
            std::vector<std::wstring> lines;
            const Resolution resolution = pixels->resolution();
            // Only the vertical resolution is passed on, and RecognizeLines applies it to both
            // axes. A stated 299.6 becomes 300; an unstated one becomes 0.
            const int dpi = resolution.stated ? static_cast<int>(std::lround(resolution.y)) : 0;
            HRESULT hr = S_OK;
            {
              // RecognizeLines borrows the image, so the lock must span the whole call. It ends
              // before the result is built, which needs no pixels.
              const auto lock = pixels->LockPixels();
              hr = RecognizeLines(language, pixels->pixels(), dpi, &lines);
            }
            if (FAILED(hr)) return hr;
            return CreateOcrResult(std::move(lines), ocr_result);
          },
          result);
    });
  }

  HRESULT STDMETHODCALLTYPE get_RecognizerLanguage(winrt_abi::ILanguage** value) override {
    if (value != nullptr) *value = nullptr;
    return E_NOTIMPL;
  }

 private:
  const RecognitionLanguage language_;
};

}  // namespace

HRESULT TryCreateOcrEngineFromUserProfileLanguages(winrt_abi::IOcrEngine** engine) {
  if (engine == nullptr) return E_POINTER;
  *engine = nullptr;
  const Fault fault = FaultFor(Operation::kEngine);
  // For a "null" fault failure() is S_OK, so the caller gets success with a null engine, the same
  // answer as when no language is found.
  if (fault.hands_out_nothing() || FAILED(fault.failure())) return fault.failure();
  return winutil::GuardedHResult("TryCreateFromUserProfileLanguages", [&] {
    RecognitionLanguage language;
    if (!FindProfileLanguage(&language)) return S_OK;
    return MakeObject<OcrEngine>(engine, std::move(language));
  });
}

}  // namespace winrt_standin
