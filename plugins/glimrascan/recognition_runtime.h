// The Windows Runtime classes the recognition pipeline uses, as the
// pipeline sees them: decoding bytes to a bitmap (an in-memory stream, a
// data writer on it, a bitmap decoder), creating an engine for the user's
// profile languages (or none), and recognising a bitmap into lines of UTF-16
// text. The production binding wraps the system's classes
// (windows_runtime_binding.h); unit tests drive the pipeline with fakes.
//
// Every object is handed out through a std::unique_ptr and released when its
// owner lets go of it, on success and on failure alike. Runtime failures are
// HRESULTs; a method may throw std::bad_alloc for an allocation of our own,
// nothing else.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace glimrascan {

// Windows.Foundation.AsyncStatus, with the same values.
enum class AsyncStatus : int32_t {
  kStarted = 0,
  kCompleted = 1,
  kCanceled = 2,
  kError = 3,
};

// Told the final status once. It may run on any thread, and before
// SetCompleted has returned when the operation is already complete.
using AsyncCompletedHandler = std::function<void(AsyncStatus status)>;

// One asynchronous operation yielding a `Result` (IAsyncOperation<T>).
template <typename Result>
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;

  // The status now.
  virtual HRESULT GetStatus(AsyncStatus* status) = 0;
  // Registers the completion handler; at most once per operation. The
  // operation keeps `handler` until it has run or the operation is released.
  virtual HRESULT SetCompleted(AsyncCompletedHandler handler) = 0;
  // The result of a finished operation: S_OK and the result, or the failure
  // status of an operation that ended in error.
  virtual HRESULT GetResults(Result* result) = 0;
};

// Windows.Graphics.Imaging.SoftwareBitmap: only handed on to the engine.
class SoftwareBitmap {
 public:
  virtual ~SoftwareBitmap() = default;

  // The runtime object it stands for, borrowed, which the engine of the
  // same runtime asks for the interface it takes; null where there is none.
  virtual IUnknown* runtime_object() const noexcept = 0;
};

// Windows.Media.Ocr.OcrResult, seen through its Lines vector view.
class OcrResult {
 public:
  virtual ~OcrResult() = default;

  // Lines.Size.
  virtual HRESULT GetLineCount(uint32_t* count) = 0;
  // Lines.GetAt(index).Text; an empty text for an empty (null) string.
  virtual HRESULT GetLineText(uint32_t index, std::wstring* text) = 0;
};

// Windows.Media.Ocr.OcrEngine.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;

  // RecognizeAsync with the bitmap, which must outlive the operation.
  virtual HRESULT RecognizeAsync(
      SoftwareBitmap& bitmap,
      std::unique_ptr<AsyncOperation<std::unique_ptr<OcrResult>>>* operation) = 0;
};

// Windows.Graphics.Imaging.BitmapDecoder, with its first frame's side.
class BitmapDecoder {
 public:
  virtual ~BitmapDecoder() = default;

  // GetSoftwareBitmapAsync without arguments: the first frame, with no
  // pixel-format or alpha conversion and no transform.
  virtual HRESULT GetSoftwareBitmapAsync(
      std::unique_ptr<AsyncOperation<std::unique_ptr<SoftwareBitmap>>>* operation) = 0;
};

// Windows.Storage.Streams.InMemoryRandomAccessStream: only handed on to the
// writer and the decoder.
class RandomAccessStream {
 public:
  virtual ~RandomAccessStream() = default;

  // The runtime object it stands for, borrowed, which the runtime's writer
  // and decoder factories ask for the interfaces they take; null where there
  // is none.
  virtual IUnknown* runtime_object() const noexcept = 0;
};

// Windows.Storage.Streams.DataWriter on a stream's output side.
class DataWriter {
 public:
  virtual ~DataWriter() = default;

  // WriteBytes: the whole block in one call. The count is 32 bits wide, as
  // the runtime's is.
  virtual HRESULT WriteBytes(uint32_t count, const uint8_t* bytes) = 0;
  // StoreAsync; the stored count it yields is not used.
  virtual HRESULT StoreAsync(std::unique_ptr<AsyncOperation<uint32_t>>* operation) = 0;
  // DetachStream, dropping the stream reference it returns, so the stream
  // outlives the writer.
  virtual HRESULT DetachStream() = 0;
};

// The classes' factories and statics.
class RecognitionRuntime {
 public:
  virtual ~RecognitionRuntime() = default;

  // A new, empty, growable in-memory stream.
  virtual HRESULT CreateInMemoryStream(std::unique_ptr<RandomAccessStream>* stream) = 0;
  // A data writer appending to `stream`, which must outlive the writer.
  virtual HRESULT CreateDataWriter(RandomAccessStream& stream,
                                   std::unique_ptr<DataWriter>* writer) = 0;
  // BitmapDecoder.CreateAsync on `stream`, which must outlive the operation
  // and the decoder; the decoder is picked by the stream's content.
  virtual HRESULT CreateBitmapDecoderAsync(
      RandomAccessStream& stream,
      std::unique_ptr<AsyncOperation<std::unique_ptr<BitmapDecoder>>>* operation) = 0;
  // OcrEngine.TryCreateFromUserProfileLanguages: S_OK and an empty `engine`
  // when none of the user's languages can be recognised.
  virtual HRESULT TryCreateOcrEngineFromUserProfileLanguages(
      std::unique_ptr<OcrEngine>* engine) = 0;
};

}  // namespace glimrascan
