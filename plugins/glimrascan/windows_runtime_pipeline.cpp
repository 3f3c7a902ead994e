#include "windows_runtime_pipeline.h"

#include <roapi.h>
#include <winstring.h>
#include <winutil/get_function.h>
#include <winutil/unique_resource.h>

#include <cwchar>
#include <utility>

namespace glimrascan {
namespace {

constexpr wchar_t kInMemoryRandomAccessStream[] =
    L"Windows.Storage.Streams.InMemoryRandomAccessStream";

// IActivationFactory {00000035-0000-0000-C000-000000000046}.
constexpr IID kIidActivationFactory = {
    0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The activation functions, looked up in combase at run time so the plug-in
// loads on any system and a missing function is a failing call, not a
// failed start of the host.
struct ActivationApi {
  winutil::UniqueModule combase{::LoadLibraryW(L"combase.dll")};
  decltype(::RoGetActivationFactory)* get_activation_factory =
      winutil::GetFunction<decltype(::RoGetActivationFactory)>(combase.get(),
                                                               "RoGetActivationFactory");
  decltype(::WindowsCreateString)* create_string =
      winutil::GetFunction<decltype(::WindowsCreateString)>(combase.get(), "WindowsCreateString");
  decltype(::WindowsDeleteString)* delete_string =
      winutil::GetFunction<decltype(::WindowsDeleteString)>(combase.get(), "WindowsDeleteString");
};

// The class's activation factory, asked for `iid`.
HRESULT GetActivationFactory(const ActivationApi& api, const wchar_t* class_name, REFIID iid,
                             void** factory) {
  *factory = nullptr;
  if (api.get_activation_factory == nullptr || api.create_string == nullptr ||
      api.delete_string == nullptr) {
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  HSTRING name = nullptr;
  HRESULT hr = api.create_string(class_name, static_cast<UINT32>(std::wcslen(class_name)), &name);
  if (FAILED(hr)) return hr;
  hr = api.get_activation_factory(name, iid, factory);
  api.delete_string(name);
  return hr;
}

// Placeholder until the binding is written: the stream goes through real
// activation (and so fails where the class is not registered); the later
// steps are never reached without a stream.
class WindowsRuntimePipeline : public RecognitionRuntime {
 public:
  HRESULT CreateInMemoryStream(std::unique_ptr<RandomAccessStream>* stream) override {
    stream->reset();
    void* factory = nullptr;
    HRESULT hr =
        GetActivationFactory(api_, kInMemoryRandomAccessStream, kIidActivationFactory, &factory);
    if (SUCCEEDED(hr)) {
      static_cast<IUnknown*>(factory)->Release();
      hr = E_NOTIMPL;
    }
    return hr;
  }
  HRESULT CreateDataWriter(RandomAccessStream&, std::unique_ptr<DataWriter>* writer) override {
    writer->reset();
    return E_NOTIMPL;
  }
  HRESULT CreateBitmapDecoderAsync(
      RandomAccessStream&,
      std::unique_ptr<AsyncOperation<std::unique_ptr<BitmapDecoder>>>* operation) override {
    operation->reset();
    return E_NOTIMPL;
  }
  HRESULT TryCreateOcrEngineFromUserProfileLanguages(std::unique_ptr<OcrEngine>* engine) override {
    engine->reset();
    return E_NOTIMPL;
  }

 private:
  ActivationApi api_;
};

}  // namespace

std::unique_ptr<RecognitionRuntime> CreateWindowsRuntimePipeline() {
  return std::make_unique<WindowsRuntimePipeline>();
}

}  // namespace glimrascan
