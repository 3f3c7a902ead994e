#include "recognition_pipeline.h"

#include <winutil/utf8.h>

#include <exception>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "async_wait.h"
#include "ocr_error.h"

namespace glimrascan {
namespace {

constexpr char kUnknownError[] = "Unknown error during OCR processing";

// How the steps ended, short of an exception.
enum class Outcome { kText, kUnsupportedVersion, kNoEngine };

// A runtime step that failed; E_OUTOFMEMORY becomes the out-of-memory
// failure, as the runtime's own projections raise it.
struct StepFailure {
  HRESULT hr;
};

void Check(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(hr)) throw StepFailure{hr};
}

// An object a successful step must hand out; a missing one is a failure.
template <typename T>
T& Require(const std::unique_ptr<T>& object) {
  if (!object) throw StepFailure{E_POINTER};
  return *object;
}

template <typename Result>
Result Await(const std::unique_ptr<AsyncOperation<Result>>& operation) {
  Result result{};
  Check(AwaitResults(Require(operation), &result));
  return result;
}

// The steps of recognition, the version gate first. The runtime and every
// object it hands out are released when this returns or throws.
Outcome RunSteps(const RecognitionPlatform& platform, ImageBytes bytes, std::string* text) {
  if (!platform.is_windows_at_least(10, 0, 0)) return Outcome::kUnsupportedVersion;
  std::unique_ptr<RecognitionRuntime> runtime = platform.create_runtime();
  if (!runtime) throw StepFailure{E_POINTER};

  std::unique_ptr<RandomAccessStream> stream;
  Check(runtime->CreateInMemoryStream(&stream));
  RandomAccessStream& image_stream = Require(stream);

  {
    std::unique_ptr<DataWriter> writer;
    Check(runtime->CreateDataWriter(image_stream, &writer));
    // The writer's count is 32 bits wide: a larger block would be cut short
    // without a word, so it is refused.
    if (bytes.size > std::numeric_limits<uint32_t>::max()) throw StepFailure{E_INVALIDARG};
    Check(Require(writer).WriteBytes(static_cast<uint32_t>(bytes.size), bytes.data));
    std::unique_ptr<AsyncOperation<uint32_t>> store;
    Check(writer->StoreAsync(&store));
    Await(store);
    Check(writer->DetachStream());
  }

  std::unique_ptr<AsyncOperation<std::unique_ptr<BitmapDecoder>>> create_decoder;
  Check(runtime->CreateBitmapDecoderAsync(image_stream, &create_decoder));
  std::unique_ptr<BitmapDecoder> decoder = Await(create_decoder);
  std::unique_ptr<AsyncOperation<std::unique_ptr<SoftwareBitmap>>> get_bitmap;
  Check(Require(decoder).GetSoftwareBitmapAsync(&get_bitmap));
  std::unique_ptr<SoftwareBitmap> bitmap = Await(get_bitmap);
  SoftwareBitmap& image = Require(bitmap);

  std::unique_ptr<OcrEngine> engine;
  Check(runtime->TryCreateOcrEngineFromUserProfileLanguages(&engine));
  if (!engine) return Outcome::kNoEngine;
  std::unique_ptr<AsyncOperation<std::unique_ptr<OcrResult>>> recognize;
  Check(engine->RecognizeAsync(image, &recognize));
  std::unique_ptr<OcrResult> ocr_result = Await(recognize);

  uint32_t count = 0;
  Check(Require(ocr_result).GetLineCount(&count));
  text->clear();
  for (uint32_t index = 0; index < count; ++index) {
    std::wstring line;
    Check(ocr_result->GetLineText(index, &line));
    if (!text->empty()) text->push_back('\n');
    text->append(winutil::Utf16ToUtf8(line));
  }
  return Outcome::kText;
}

}  // namespace

void RecognizeImage(const RecognitionPlatform& platform, ImageBytes bytes,
                    flutter::MethodResult<flutter::EncodableValue>& result) noexcept {
  try {
    std::string text;
    switch (RunSteps(platform, bytes, &text)) {
      case Outcome::kText:
        result.Success(flutter::EncodableValue(std::move(text)));
        return;
      case Outcome::kUnsupportedVersion:
        result.Error("UNSUPPORTED_VERSION", "OCR requires Windows 10 or later");
        return;
      case Outcome::kNoEngine:
        result.Error("OCR_ENGINE_ERROR", "Failed to create OCR engine");
        return;
    }
  } catch (const std::bad_alloc&) {
    AnswerOutOfMemory(result);
  } catch (const StepFailure&) {
    // The runtime's own status and message stay here.
    result.Error(kOcrError, kUnknownError);
  } catch (const std::exception& e) {
    try {
      result.Error(kOcrError, std::string("OCR failed: ") + e.what());
    } catch (...) {
      AnswerOutOfMemory(result);
    }
  } catch (...) {
    result.Error(kOcrError, kUnknownError);
  }
}

}  // namespace glimrascan
