#include "recognition_pipeline.h"

#include <winrt_abi/class_names.h>
#include <winrt_abi/imaging.h>
#include <winrt_abi/ocr.h>
#include <winrt_abi/streams.h>
#include <winutil/com_ptr.h>
#include <winutil/hstring.h>
#include <winutil/utf8.h>

#include <limits>
#include <string>
#include <utility>

#include "async_wait.h"
#include "ocr_error.h"
#include "windows_runtime.h"

namespace glimrascan {
namespace {

using winutil::ComPtr;

// A new, empty, growable in-memory stream.
HRESULT CreateStream(ComPtr<winrt_abi::IRandomAccessStream>* stream) {
  ComPtr<IActivationFactory> factory;
  RETURN_IF_FAILED(GetActivationFactory(winrt_abi::kInMemoryRandomAccessStream, &factory));
  ComPtr<IInspectable> instance;
  RETURN_IF_FAILED(factory->ActivateInstance(instance.put()));
  return instance.As(stream);
}

// The whole block into the stream in one write, stored; the writer lets go
// of the stream, which outlives it.
HRESULT StoreBytes(const ComPtr<winrt_abi::IRandomAccessStream>& stream, ImageBytes bytes) {
  ComPtr<winrt_abi::IOutputStream> output;
  RETURN_IF_FAILED(stream.As(&output));
  ComPtr<winrt_abi::IDataWriterFactory> writers;
  RETURN_IF_FAILED(GetActivationFactory(winrt_abi::kDataWriter, &writers));
  ComPtr<winrt_abi::IDataWriter> writer;
  RETURN_IF_FAILED(writers->CreateDataWriter(output.get(), writer.put()));
  RETURN_IF_FAILED(RequireObject(writer));
  // The writer's count is 32 bits wide: a larger block would be cut short
  // without a word, so it is refused.
  if (bytes.size > std::numeric_limits<UINT32>::max()) return E_INVALIDARG;
  // The ABI takes a non-const pointer for an input array; it only reads.
  RETURN_IF_FAILED(
      writer->WriteBytes(static_cast<UINT32>(bytes.size), const_cast<BYTE*>(bytes.data)));
  ComPtr<winrt_abi::IAsyncOperation<UINT32>> store;
  RETURN_IF_FAILED(writer->StoreAsync(store.put()));
  UINT32 stored = 0;  // not used
  RETURN_IF_FAILED(AwaitResults(store.get(), &stored));
  // The reference it returns is dropped at once.
  ComPtr<winrt_abi::IOutputStream> detached;
  return writer->DetachStream(detached.put());
}

// The stream's first frame as a software bitmap, with no conversion.
HRESULT DecodeBitmap(const ComPtr<winrt_abi::IRandomAccessStream>& stream,
                     ComPtr<winrt_abi::ISoftwareBitmap>* bitmap) {
  // The store left the position at the end, and a decoder reads from the
  // position: without this it would see no bytes at all.
  RETURN_IF_FAILED(stream->Seek(0));
  ComPtr<winrt_abi::IBitmapDecoderStatics> decoders;
  RETURN_IF_FAILED(GetActivationFactory(winrt_abi::kBitmapDecoder, &decoders));
  ComPtr<winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>> creating;
  RETURN_IF_FAILED(decoders->CreateAsync(stream.get(), creating.put()));
  ComPtr<winrt_abi::IBitmapDecoder> decoder;
  RETURN_IF_FAILED(AwaitResults(creating.get(), &decoder));
  ComPtr<winrt_abi::IBitmapFrameWithSoftwareBitmap> frame;
  RETURN_IF_FAILED(decoder.As(&frame));
  ComPtr<winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>> getting;
  RETURN_IF_FAILED(frame->GetSoftwareBitmapAsync(getting.put()));
  return AwaitResults(getting.get(), bitmap);
}

// An engine for the user's profile languages: S_OK and none when none of
// them can be recognised.
HRESULT CreateEngine(ComPtr<winrt_abi::IOcrEngine>* engine) {
  ComPtr<winrt_abi::IOcrEngineStatics> engines;
  RETURN_IF_FAILED(GetActivationFactory(winrt_abi::kOcrEngine, &engines));
  return engines->TryCreateFromUserProfileLanguages(engine->put());
}

// Every line's text in the engine's order, each after a line feed once the
// text is not empty.
HRESULT ReadLines(const ComPtr<winrt_abi::IOcrResult>& result, std::string* text) {
  ComPtr<winrt_abi::IVectorView<winrt_abi::IOcrLine*>> lines;
  RETURN_IF_FAILED(result->get_Lines(lines.put()));
  RETURN_IF_FAILED(RequireObject(lines));
  UINT32 count = 0;
  RETURN_IF_FAILED(lines->get_Size(&count));
  for (UINT32 index = 0; index < count; ++index) {
    ComPtr<winrt_abi::IOcrLine> line;
    RETURN_IF_FAILED(lines->GetAt(index, line.put()));
    RETURN_IF_FAILED(RequireObject(line));
    winutil::HString line_text;
    RETURN_IF_FAILED(line->get_Text(line_text.put()));
    if (!text->empty()) text->push_back('\n');
    text->append(winutil::Utf16ToUtf8(line_text.View()));
  }
  return S_OK;
}

// S_FALSE: the steps found no engine for the user's languages.
constexpr HRESULT kNoEngine = S_FALSE;

// The steps after the version gate. Every object they create is released
// when they return.
HRESULT RunSteps(ImageBytes bytes, std::string* text) {
  ComPtr<winrt_abi::IRandomAccessStream> stream;
  RETURN_IF_FAILED(CreateStream(&stream));
  RETURN_IF_FAILED(StoreBytes(stream, bytes));
  ComPtr<winrt_abi::ISoftwareBitmap> bitmap;
  RETURN_IF_FAILED(DecodeBitmap(stream, &bitmap));
  ComPtr<winrt_abi::IOcrEngine> engine;
  RETURN_IF_FAILED(CreateEngine(&engine));
  if (!engine) return kNoEngine;
  ComPtr<winrt_abi::IAsyncOperation<winrt_abi::IOcrResult*>> recognizing;
  RETURN_IF_FAILED(engine->RecognizeAsync(bitmap.get(), recognizing.put()));
  ComPtr<winrt_abi::IOcrResult> result;
  RETURN_IF_FAILED(AwaitResults(recognizing.get(), &result));
  return ReadLines(result, text);
}

}  // namespace

void RecognizeImage(const RecognitionPlatform& platform, ImageBytes bytes,
                    flutter::MethodResult<flutter::EncodableValue>& result) noexcept {
  try {
    if (!platform.is_windows_at_least(10, 0, 0)) {
      result.Error("UNSUPPORTED_VERSION", "OCR requires Windows 10 or later");
      return;
    }
    std::string text;
    const HRESULT hr = RunSteps(bytes, &text);
    // The one place a runtime failure becomes the channel's error; its own
    // status and message stay here.
    if (hr == kNoEngine) {
      result.Error("OCR_ENGINE_ERROR", "Failed to create OCR engine");
    } else if (hr == E_OUTOFMEMORY) {
      AnswerOutOfMemory(result);
    } else if (FAILED(hr)) {
      result.Error(kOcrError, "Unknown error during OCR processing");
    } else {
      result.Success(flutter::EncodableValue(std::move(text)));
    }
  } catch (...) {
    // An allocation of our own (the text, a wait's record).
    AnswerEscapedException(result);
  }
}

}  // namespace glimrascan
