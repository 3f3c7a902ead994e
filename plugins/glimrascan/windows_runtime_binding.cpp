/*
 * Puts the pipeline's recognition interface on top of Windows Runtime objects. The runtime class
 * at the end activates factories by class name and returns wrappers, each holding a counted
 * reference to the object it forwards to. Asynchronous calls come back as operation wrappers,
 * whose GetResults turns the raw ABI value into a number or into the next wrapper. Streams and
 * bitmaps passed back in are unwrapped through runtime_object() and queried for the interface the
 * next call wants. Failures travel as HRESULTs, and out-parameters are emptied first, so a failed
 * call leaves no earlier object behind.
 */
#include "windows_runtime_binding.h"

#include <winrt_abi/class_names.h>
#include <winrt_abi/imaging.h>
#include <winrt_abi/ocr.h>
#include <winrt_abi/streams.h>
#include <winutil/com_ptr.h>
#include <winutil/hstring.h>

#include <utility>

#include "completion_handler.h"
#include "runtime_activation.h"

namespace glimrascan {
namespace {

using winutil::ComPtr;

// Each class of the recognition interface wraps the runtime object it
// stands for; the pipeline owns the wrappers, the wrappers own the
// references.

class StreamBinding final : public RandomAccessStream {
 public:
  explicit StreamBinding(ComPtr<winrt_abi::IRandomAccessStream> stream)
      : stream_(std::move(stream)) {}
  // Borrowed pointer: no reference is added for the caller, so it must not be used after this
  // wrapper is gone.
  IUnknown* runtime_object() const noexcept override { return stream_.get(); }

 private:
  ComPtr<winrt_abi::IRandomAccessStream> stream_;
};

class BitmapBinding final : public SoftwareBitmap {
 public:
  explicit BitmapBinding(ComPtr<winrt_abi::ISoftwareBitmap> bitmap) : bitmap_(std::move(bitmap)) {}
  IUnknown* runtime_object() const noexcept override { return bitmap_.get(); }

 private:
  ComPtr<winrt_abi::ISoftwareBitmap> bitmap_;
};

// Line count and line text both go through EnsureLines, so they may be asked for in either order
// and share one view.
class ResultBinding final : public OcrResult {
 public:
  explicit ResultBinding(ComPtr<winrt_abi::IOcrResult> result) : result_(std::move(result)) {}

  HRESULT GetLineCount(uint32_t* count) override {
    *count = 0;
    HRESULT hr = EnsureLines();
    if (FAILED(hr)) return hr;
    // The size goes through a local, so *count stays 0 when the call fails.
    UINT32 size = 0;
    hr = lines_->get_Size(&size);
    if (SUCCEEDED(hr)) *count = size;
    return hr;
  }

  HRESULT GetLineText(uint32_t index, std::wstring* text) override {
    // Cleared before the first step that can fail; a caller reusing one string never mistakes the
    // previous line's text for this one's.
    text->clear();
    HRESULT hr = EnsureLines();
    if (FAILED(hr)) return hr;
    ComPtr<winrt_abi::IOcrLine> line;
    hr = lines_->GetAt(index, line.put());
    if (FAILED(hr)) return hr;
    // A success code without a line would otherwise be dereferenced on the next step.
    if (!line) return E_POINTER;
    winutil::HString line_text;
    hr = line->get_Text(line_text.put());
    if (FAILED(hr)) return hr;
    *text = line_text.ToWide();
    return S_OK;
  }

 private:
  // The Lines view, fetched once per result.
  HRESULT EnsureLines() {
    // Only a view already held skips the fetch, so a call that left lines_ empty is tried again by
    // the next one.
    if (lines_) return S_OK;
    const HRESULT hr = result_->get_Lines(lines_.put());
    if (SUCCEEDED(hr) && !lines_) return E_POINTER;
    return hr;
  }

  ComPtr<winrt_abi::IOcrResult> result_;
  ComPtr<winrt_abi::IVectorView<winrt_abi::IOcrLine*>> lines_;
};

// Declared early because ResultOf names it below, while its own definition needs WrapOperation,
// which in turn needs ResultOf. The full type is only required once From is instantiated.
class DecoderBinding;

// The interface `Interface` of the runtime object behind a stream or bitmap
// of the recognition interface: E_INVALIDARG for one that stands for none.
template <typename Interface, typename Object>
HRESULT RuntimeInterface(const Object& object, ComPtr<Interface>* out) {
  IUnknown* runtime_object = object.runtime_object();
  if (runtime_object == nullptr) return E_INVALIDARG;
  // The query lets one wrapper serve several calls: CreateDataWriter asks a stream for
  // IOutputStream, CreateBitmapDecoderAsync asks the same stream for IRandomAccessStream. The new
  // reference belongs to `out`.
  return runtime_object->QueryInterface(winrt_abi::IidOf<Interface>(), out->put_void());
}

// What GetResults of an IAsyncOperation<Abi> hands to the pipeline.
template <typename Abi>
struct ResultOf;
// The primary template has no definition, so an operation over an ABI type without a
// specialisation here does not compile. A number carries no reference and is simply copied.
template <>
struct ResultOf<UINT32> {
  using Type = uint32_t;
  static HRESULT From(UINT32 abi, Type* result) {
    *result = abi;
    return S_OK;
  }
};
template <typename Binding, typename Interface, typename Base>
struct WrappedResult {
  using Type = std::unique_ptr<Base>;
  // Takes over the reference GetResults returned.
  static HRESULT From(Interface* abi, Type* result) {
    ComPtr<Interface> owned = ComPtr<Interface>::Attach(abi);
    // An operation can succeed and still deliver null; the pipeline gets an error then, not a
    // wrapper around nothing.
    if (!owned) return E_POINTER;
    *result = std::make_unique<Binding>(std::move(owned));
    return S_OK;
  }
};
template <>
struct ResultOf<winrt_abi::IBitmapDecoder*>
    : WrappedResult<DecoderBinding, winrt_abi::IBitmapDecoder, BitmapDecoder> {};
template <>
struct ResultOf<winrt_abi::ISoftwareBitmap*>
    : WrappedResult<BitmapBinding, winrt_abi::ISoftwareBitmap, SoftwareBitmap> {};
template <>
struct ResultOf<winrt_abi::IOcrResult*>
    : WrappedResult<ResultBinding, winrt_abi::IOcrResult, OcrResult> {};

// One template serves every operation in the binding; ResultOf picks the pipeline's result type
// from the ABI type.
template <typename Abi>
class OperationBinding final : public AsyncOperation<typename ResultOf<Abi>::Type> {
 public:
  using Result = typename ResultOf<Abi>::Type;

  explicit OperationBinding(ComPtr<winrt_abi::IAsyncOperation<Abi>> operation)
      : operation_(std::move(operation)) {}

  HRESULT GetStatus(AsyncStatus* status) override {
    *status = AsyncStatus::kStarted;
    ComPtr<winrt_abi::IAsyncInfo> info;
    // The status belongs to IAsyncInfo, another interface of the same operation object, hence the
    // query. When it or the read fails, the caller sees kStarted together with the error.
    HRESULT hr = operation_.As(&info);
    if (FAILED(hr)) return hr;
    winrt_abi::AsyncStatus abi_status = winrt_abi::AsyncStatus::Started;
    hr = info->get_Status(&abi_status);
    // The cast carries the number over unchanged, so both AsyncStatus enumerations must keep the
    // same values in the same order.
    if (SUCCEEDED(hr)) *status = static_cast<AsyncStatus>(abi_status);
    return hr;
  }

  // Wraps the pipeline's callback in a COM delegate typed for this Abi. The Windows Runtime
  // accepts a Completed handler once per operation, so a second call returns the runtime's error.
  HRESULT SetCompleted(AsyncCompletedHandler handler) override {
    auto delegate = CompletionHandler<Abi>::Create(std::move(handler));
    // The operation keeps its own reference for as long as it needs one.
    return operation_->put_Completed(delegate.get());
  }

  HRESULT GetResults(Result* result) override {
    *result = Result{};
    // Starts as null or 0, so an operation that succeeds without writing a pointer ends as
    // E_POINTER in From, not as a stray address.
    Abi abi{};
    const HRESULT hr = operation_->GetResults(&abi);
    if (FAILED(hr)) return hr;
    return ResultOf<Abi>::From(abi, result);
  }

 private:
  ComPtr<winrt_abi::IAsyncOperation<Abi>> operation_;
};

// The operation an ABI call handed out, for the pipeline.
template <typename Abi>
HRESULT WrapOperation(HRESULT hr, winrt_abi::IAsyncOperation<Abi>* abi,
                      std::unique_ptr<AsyncOperation<typename ResultOf<Abi>::Type>>* operation) {
  // Attached before hr is looked at, so a pointer handed out beside a failure code is released as
  // well. *operation is written only on success; the callers have reset it beforehand.
  ComPtr<winrt_abi::IAsyncOperation<Abi>> owned =
      ComPtr<winrt_abi::IAsyncOperation<Abi>>::Attach(abi);
  if (FAILED(hr)) return hr;
  if (!owned) return E_POINTER;
  *operation = std::make_unique<OperationBinding<Abi>>(std::move(owned));
  return S_OK;
}

class DecoderBinding final : public BitmapDecoder {
 public:
  explicit DecoderBinding(ComPtr<winrt_abi::IBitmapDecoder> decoder)
      : decoder_(std::move(decoder)) {}

  HRESULT GetSoftwareBitmapAsync(
      std::unique_ptr<AsyncOperation<std::unique_ptr<SoftwareBitmap>>>* operation) override {
    operation->reset();
    ComPtr<winrt_abi::IBitmapFrameWithSoftwareBitmap> frame;
    // GetSoftwareBitmapAsync sits on a separate interface of the decoder object, so it is queried
    // for on each call.
    HRESULT hr = decoder_.As(&frame);
    if (FAILED(hr)) return hr;
    winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>* abi = nullptr;
    hr = frame->GetSoftwareBitmapAsync(&abi);
    return WrapOperation(hr, abi, operation);
  }

 private:
  ComPtr<winrt_abi::IBitmapDecoder> decoder_;
};

// WriteBytes only fills the writer's own buffer; the bytes reach the stream through StoreAsync.
// The order is therefore write, store, wait for the store to complete, then detach.
class WriterBinding final : public DataWriter {
 public:
  explicit WriterBinding(ComPtr<winrt_abi::IDataWriter> writer) : writer_(std::move(writer)) {}

  HRESULT WriteBytes(uint32_t count, const uint8_t* bytes) override {
    // The ABI takes a non-const pointer for an input array; it only reads.
    return writer_->WriteBytes(count, const_cast<BYTE*>(bytes));
  }

  HRESULT StoreAsync(std::unique_ptr<AsyncOperation<uint32_t>>* operation) override {
    operation->reset();
    winrt_abi::IAsyncOperation<UINT32>* abi = nullptr;
    const HRESULT hr = writer_->StoreAsync(&abi);
    return WrapOperation(hr, abi, operation);
  }

  // A data writer closes the stream attached to it when it is itself closed. Detaching first lets
  // the stream outlive the writer, so that a decoder can still read it.
  HRESULT DetachStream() override {
    ComPtr<winrt_abi::IOutputStream> detached;
    // The reference it returns is dropped at once.
    return writer_->DetachStream(detached.put());
  }

 private:
  ComPtr<winrt_abi::IDataWriter> writer_;
};

class EngineBinding final : public OcrEngine {
 public:
  explicit EngineBinding(ComPtr<winrt_abi::IOcrEngine> engine) : engine_(std::move(engine)) {}

  HRESULT RecognizeAsync(
      SoftwareBitmap& bitmap,
      std::unique_ptr<AsyncOperation<std::unique_ptr<OcrResult>>>* operation) override {
    operation->reset();
    ComPtr<winrt_abi::ISoftwareBitmap> runtime_bitmap;
    // A bitmap wrapper with no runtime object behind it ends here with E_INVALIDARG, before the
    // engine is called.
    HRESULT hr = RuntimeInterface(bitmap, &runtime_bitmap);
    if (FAILED(hr)) return hr;
    winrt_abi::IAsyncOperation<winrt_abi::IOcrResult*>* abi = nullptr;
    hr = engine_->RecognizeAsync(runtime_bitmap.get(), &abi);
    return WrapOperation(hr, abi, operation);
  }

 private:
  ComPtr<winrt_abi::IOcrEngine> engine_;
};

// Derives the IID from the pointer's own type, so the interface asked for and the one stored
// cannot differ.
template <typename Interface>
HRESULT Factory(const wchar_t* class_name, ComPtr<Interface>* factory) {
  return GetActivationFactory(class_name, winrt_abi::IidOf<Interface>(), factory->put_void());
}

class WindowsRuntimeBinding final : public RecognitionRuntime {
 public:
  HRESULT CreateInMemoryStream(std::unique_ptr<RandomAccessStream>* stream) override {
    stream->reset();
    ComPtr<IActivationFactory> factory;
    HRESULT hr = Factory(winrt_abi::kInMemoryRandomAccessStream, &factory);
    if (FAILED(hr)) return hr;
    ComPtr<IInspectable> instance;
    // The stream class is built without arguments, so the generic activation factory is enough. It
    // returns a plain IInspectable, which is then queried for the stream interface.
    hr = factory->ActivateInstance(instance.put());
    if (FAILED(hr)) return hr;
    ComPtr<winrt_abi::IRandomAccessStream> random_access;
    hr = instance.As(&random_access);
    if (FAILED(hr)) return hr;
    *stream = std::make_unique<StreamBinding>(std::move(random_access));
    return S_OK;
  }

  HRESULT CreateDataWriter(RandomAccessStream& stream,
                           std::unique_ptr<DataWriter>* writer) override {
    writer->reset();
    ComPtr<winrt_abi::IOutputStream> output;
    // The stream is unwrapped before the writer class is activated, so an unusable stream is
    // reported as such even where that class is missing.
    HRESULT hr = RuntimeInterface(stream, &output);
    if (FAILED(hr)) return hr;
    ComPtr<winrt_abi::IDataWriterFactory> factory;
    hr = Factory(winrt_abi::kDataWriter, &factory);
    if (FAILED(hr)) return hr;
    ComPtr<winrt_abi::IDataWriter> data_writer;
    hr = factory->CreateDataWriter(output.get(), data_writer.put());
    if (FAILED(hr)) return hr;
    *writer = std::make_unique<WriterBinding>(std::move(data_writer));
    return S_OK;
  }

  HRESULT CreateBitmapDecoderAsync(
      RandomAccessStream& stream,
      std::unique_ptr<AsyncOperation<std::unique_ptr<BitmapDecoder>>>* operation) override {
    operation->reset();
    ComPtr<winrt_abi::IRandomAccessStream> runtime_stream;
    HRESULT hr = RuntimeInterface(stream, &runtime_stream);
    if (FAILED(hr)) return hr;
    // The store left the position at the end, and a decoder reads from the
    // position: without this it would see no bytes at all.
    hr = runtime_stream->Seek(0);
    if (FAILED(hr)) return hr;
    // CreateAsync is a static method of the class, reached through the activation factory's
    // statics interface; no decoder instance exists yet.
    ComPtr<winrt_abi::IBitmapDecoderStatics> statics;
    hr = Factory(winrt_abi::kBitmapDecoder, &statics);
    if (FAILED(hr)) return hr;
    winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>* abi = nullptr;
    hr = statics->CreateAsync(runtime_stream.get(), &abi);
    return WrapOperation(hr, abi, operation);
  }

  // Success alone does not promise an engine: a caller has to test *engine as well as the HRESULT.
  HRESULT TryCreateOcrEngineFromUserProfileLanguages(std::unique_ptr<OcrEngine>* engine) override {
    engine->reset();
    ComPtr<winrt_abi::IOcrEngineStatics> statics;
    HRESULT hr = Factory(winrt_abi::kOcrEngine, &statics);
    if (FAILED(hr)) return hr;
    ComPtr<winrt_abi::IOcrEngine> ocr_engine;
    hr = statics->TryCreateFromUserProfileLanguages(ocr_engine.put());
    if (FAILED(hr)) return hr;
    // S_OK and no engine: none of the user's languages can be recognised.
    if (ocr_engine) *engine = std::make_unique<EngineBinding>(std::move(ocr_engine));
    return S_OK;
  }
};

}  // namespace

std::unique_ptr<RecognitionRuntime> CreateWindowsRuntimeBinding() {
  return std::make_unique<WindowsRuntimeBinding>();
}

}  // namespace glimrascan
