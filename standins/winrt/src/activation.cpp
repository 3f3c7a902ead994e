// DllGetActivationFactory and the class factories it serves. Each factory
// answers IActivationFactory and its class's factory or statics interface,
// as the system's do; RoGetActivationFactory then asks it for the IID the
// caller wants.
#include <windows.h>
#include <winrt_abi/class_names.h>
#include <winrt_abi/imaging.h>
#include <winrt_abi/ocr.h>
#include <winrt_abi/streams.h>
#include <winutil/c_boundary.h>
#include <winutil/com_ptr.h>

#include <cwchar>

#include "bitmap_decoder.h"
#include "data_writer.h"
#include "faults.h"
#include "memory_stream.h"
#include "ocr_engine.h"
#include "runtime_object.h"
#include "winrt_standin/winrt_standin.h"
#include "workers.h"

namespace winrt_standin {
namespace {

// Direct activation is the one way to a stream here, so IActivationFactory is the sole interface.
// A call that meets no fault makes a new MemoryStream; nothing is cached or shared between
// callers.
class StreamFactory final : public RuntimeObject<IActivationFactory> {
 public:
  StreamFactory() : RuntimeObject(winrt_abi::kInMemoryRandomAccessStream) {}
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    if (instance == nullptr) return E_POINTER;
    *instance = nullptr;
    const Fault fault = FaultFor(Operation::kStream);
    // A fault ends the call before an object is made, with *instance already null. The
    // hands_out_nothing case is tested apart because failure() need not be a failing code then,
    // and FAILED alone would let it through.
    if (fault.hands_out_nothing() || FAILED(fault.failure())) return fault.failure();
    // MakeObject fills a pointer of the stream's own interface, which then converts to its
    // IInspectable base. It starts as null, so a failure that leaves it untouched still gives the
    // caller null beside the error.
    winrt_abi::IRandomAccessStream* stream = nullptr;
    const HRESULT made = MakeObject<MemoryStream>(&stream);
    *instance = stream;
    return made;
  }
};

// Writers come from CreateDataWriter, which ties them to an existing stream for life; plain
// activation has no stream to give them.
class WriterFactory final
    : public RuntimeObject<IActivationFactory, winrt_abi::IDataWriterFactory> {
 public:
  WriterFactory() : RuntimeObject(winrt_abi::kDataWriter) {}
  // A writer over a buffer of its own is not served.
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    if (instance != nullptr) *instance = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateDataWriter(winrt_abi::IOutputStream* output_stream,
                                             winrt_abi::IDataWriter** writer) override {
    if (writer == nullptr) return E_POINTER;
    *writer = nullptr;
    // The argument checks come before the knob, so a null stream answers E_INVALIDARG whether or
    // not a writer fault is set.
    if (output_stream == nullptr) return E_INVALIDARG;
    const Fault fault = FaultFor(Operation::kWriter);
    if (fault.hands_out_nothing() || FAILED(fault.failure())) return fault.failure();
    winutil::ComPtr<MemoryStream> stream;
    // DataWriter works on the MemoryStream class itself, not on IOutputStream, so the query by
    // that class's own IID turns away an output stream of another implementation. On success it
    // also takes the reference that is moved into the writer below; the caller's reference is
    // untouched.
    if (FAILED(output_stream->QueryInterface(MemoryStream::kIid, stream.put_void()))) {
      return E_INVALIDARG;
    }
    return MakeObject<DataWriter>(writer, std::move(stream));
  }
};

// The codec getters answer with WIC's class IDs, and CreateAsync passes the real work on. The
// members that are not served still clear their out parameter, so a caller that ignores E_NOTIMPL
// does not read an uninitialised value.
class DecoderFactory final
    : public RuntimeObject<IActivationFactory, winrt_abi::IBitmapDecoderStatics> {
 public:
  DecoderFactory() : RuntimeObject(winrt_abi::kBitmapDecoder) {}
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    if (instance != nullptr) *instance = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BmpDecoderId(GUID* value) override {
    return Id(CLSID_WICBmpDecoder, value);
  }
  HRESULT STDMETHODCALLTYPE get_JpegDecoderId(GUID* value) override {
    return Id(CLSID_WICJpegDecoder, value);
  }
  HRESULT STDMETHODCALLTYPE get_PngDecoderId(GUID* value) override {
    return Id(CLSID_WICPngDecoder, value);
  }
  HRESULT STDMETHODCALLTYPE get_TiffDecoderId(GUID* value) override {
    return Id(CLSID_WICTiffDecoder, value);
  }
  HRESULT STDMETHODCALLTYPE get_GifDecoderId(GUID* value) override {
    return Id(CLSID_WICGifDecoder, value);
  }
  HRESULT STDMETHODCALLTYPE get_JpegXRDecoderId(GUID* value) override {
    // Unlike its neighbours this getter names no codec: the caller gets a zeroed GUID and
    // E_NOTIMPL.
    if (value != nullptr) *value = GUID{};
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_IcoDecoderId(GUID* value) override {
    return Id(CLSID_WICIcoDecoder, value);
  }
  HRESULT STDMETHODCALLTYPE GetDecoderInformationEnumerator(IInspectable** value) override {
    if (value != nullptr) *value = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  CreateAsync(winrt_abi::IRandomAccessStream* stream,
              winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>** operation) override {
    // No check or fault knob is applied here; null arguments go through as they are, and the
    // called function's HRESULT is the answer.
    return CreateBitmapDecoderAsync(stream, operation);
  }
  HRESULT STDMETHODCALLTYPE
  CreateWithIdAsync(GUID, winrt_abi::IRandomAccessStream*,
                    winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>** operation) override {
    if (operation != nullptr) *operation = nullptr;
    return E_NOTIMPL;
  }

 private:
  // Shared by the codec getters so that they treat a null out pointer alike.
  static HRESULT Id(const GUID& id, GUID* value) {
    if (value == nullptr) return E_POINTER;
    *value = id;
    return S_OK;
  }
};

// Engines are made from the user's profile languages alone; the members that deal with a given
// language answer E_NOTIMPL.
class OcrEngineFactory final
    : public RuntimeObject<IActivationFactory, winrt_abi::IOcrEngineStatics> {
 public:
  OcrEngineFactory() : RuntimeObject(winrt_abi::kOcrEngine) {}
  HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
    if (instance != nullptr) *instance = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_MaxImageDimension(UINT32* value) override {
    // The limit is a constant of the class, so a caller can read it before any engine exists.
    if (value == nullptr) return E_POINTER;
    *value = kMaxImageDimension;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AvailableRecognizerLanguages(IInspectable** value) override {
    if (value != nullptr) *value = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE IsLanguageSupported(winrt_abi::ILanguage*, boolean* result) override {
    if (result != nullptr) *result = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TryCreateFromLanguage(winrt_abi::ILanguage*,
                                                  winrt_abi::IOcrEngine** result) override {
    if (result != nullptr) *result = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  TryCreateFromUserProfileLanguages(winrt_abi::IOcrEngine** result) override {
    return TryCreateOcrEngineFromUserProfileLanguages(result);
  }
};

// Gives the factories one common function signature, so that a plain function pointer in the table
// can make any of them. The new factory is handed out as IActivationFactory, with its reference
// owned by the caller.
template <typename Factory>
HRESULT MakeFactory(IActivationFactory** factory) {
  return MakeObject<Factory>(factory);
}

// One row of the activation table: a null-terminated class name and the function that makes its
// factory.
struct ServedClass {
  const wchar_t* name;
  HRESULT (*make)(IActivationFactory** factory);
};
// To serve another class, add a row here and a factory that has a default constructor and
// implements IActivationFactory; the lookup itself needs no change.
constexpr ServedClass kServedClasses[] = {
    {winrt_abi::kInMemoryRandomAccessStream, &MakeFactory<StreamFactory>},
    {winrt_abi::kDataWriter, &MakeFactory<WriterFactory>},
    {winrt_abi::kBitmapDecoder, &MakeFactory<DecoderFactory>},
    {winrt_abi::kOcrEngine, &MakeFactory<OcrEngineFactory>},
};

}  // namespace
}  // namespace winrt_standin

// Looks the class name up in kServedClasses and makes a new factory on every successful call. The
// body runs inside the guard because an exception must not cross this C entry point, and the
// function is noexcept, so one that escaped would end the process.
extern "C" HRESULT WINAPI DllGetActivationFactory(HSTRING class_id,
                                                  IActivationFactory** factory) noexcept {
  return winutil::GuardedHResult("DllGetActivationFactory", [&]() -> HRESULT {
    if (factory == nullptr) return E_INVALIDARG;
    *factory = nullptr;
    // A null HSTRING is how the Windows Runtime represents the empty string, so an empty class
    // name ends here and not in the table search.
    if (class_id == nullptr) return E_INVALIDARG;
    UINT32 length = 0;
    const wchar_t* name = ::WindowsGetStringRawBuffer(class_id, &length);
    for (const auto& served : winrt_standin::kServedClasses) {
      // The match is exact and case-sensitive. Lengths are compared first because an HSTRING
      // carries its own length and may hold embedded nulls; this also keeps wmemcmp inside both
      // strings. With a served name of 10 characters, a request of 12 that starts with the same 10
      // is refused on length alone.
      if (std::wcslen(served.name) == length && std::wmemcmp(served.name, name, length) == 0) {
        return served.make(factory);
      }
    }
    // The documented answer for a class this DLL does not hold.
    return E_NOINTERFACE;
  });
}

// Kept while any object lives; an unknown state keeps it loaded.
STDAPI DllCanUnloadNow() {
  return winutil::Guarded("DllCanUnloadNow", S_FALSE,
                          [] { return winrt_standin::LiveObjects() == 0 ? S_OK : S_FALSE; });
}

// The fallback is -1, which no real count can be, so a test can tell a failed call from zero live
// objects.
extern "C" long WINAPI WinrtStandInLiveObjects() {
  return winutil::Guarded("WinrtStandInLiveObjects", -1L,
                          [] { return winrt_standin::LiveObjects(); });
}

// FALSE stands both for a time-out and for a failure inside the guard; the caller cannot tell them
// apart.
extern "C" BOOL WINAPI WinrtStandInWaitForWorkers(DWORD timeout_ms) {
  return winutil::Guarded("WinrtStandInWaitForWorkers", FALSE, [&]() -> BOOL {
    return winrt_standin::WaitForWorkers(timeout_ms) ? TRUE : FALSE;
  });
}
