// The stand-in runtime keeps the contract of the system's classes where a
// caller could tell the difference: what an operation answers before and
// after it completes, a handler set after completion running at once on the
// setting thread (the wait on a worker's completion is the binding test's), GetIids naming what
// QueryInterface answers, and classes it does not hold. Called through its export, as Wine's
// activation calls it.
#include <gtest/gtest.h>
#include <winrt_abi/class_names.h>
#include <winrt_abi/streams.h>
#include <winutil/com_ptr.h>
#include <winutil/hstring.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>

extern "C" HRESULT WINAPI DllGetActivationFactory(HSTRING class_id, IActivationFactory** factory);

namespace {

using winutil::ComPtr;

// An owned HSTRING for a class name.
winutil::HString Name(const wchar_t* text) {
  winutil::HString name;
  ::WindowsCreateString(text, static_cast<UINT32>(std::wcslen(text)), name.put());
  return name;
}

// Records the thread and status of its one call.
class RecordingHandler final : public winrt_abi::AsyncOperationCompletedHandler<UINT32> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualIID(iid, kIid) && !IsEqualIID(iid, winrt_abi::kIidUnknown)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  // Lives on the test's stack; counted only to see it released.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE Invoke(winrt_abi::IAsyncOperation<UINT32>*,
                                   winrt_abi::AsyncStatus status) override {
    invoked_on = ::GetCurrentThreadId();
    final_status = status;
    ++calls;
    return S_OK;
  }

  std::atomic<ULONG> references{0};
  DWORD invoked_on = 0;
  winrt_abi::AsyncStatus final_status = winrt_abi::AsyncStatus::Started;
  int calls = 0;
};

template <typename Interface>
HRESULT Factory(const wchar_t* class_name, ComPtr<Interface>* factory) {
  ComPtr<IActivationFactory> activation;
  const winutil::HString name = Name(class_name);
  HRESULT hr = DllGetActivationFactory(name.get(), activation.put());
  if (FAILED(hr)) return hr;
  return activation->QueryInterface(winrt_abi::IidOf<Interface>(), factory->put_void());
}

// A store operation of four bytes, in the given completion mode.
ComPtr<winrt_abi::IAsyncOperation<UINT32>> StartStore(const wchar_t* completion) {
  ::SetEnvironmentVariableW(L"TESSARY_WINRT_COMPLETION", completion);
  ComPtr<IActivationFactory> streams;
  EXPECT_EQ(Factory(winrt_abi::kInMemoryRandomAccessStream, &streams), S_OK);
  ComPtr<IInspectable> instance;
  EXPECT_EQ(streams->ActivateInstance(instance.put()), S_OK);
  ComPtr<winrt_abi::IOutputStream> output;
  EXPECT_EQ(instance.As(&output), S_OK);
  ComPtr<winrt_abi::IDataWriterFactory> writers;
  EXPECT_EQ(Factory(winrt_abi::kDataWriter, &writers), S_OK);
  ComPtr<winrt_abi::IDataWriter> writer;
  EXPECT_EQ(writers->CreateDataWriter(output.get(), writer.put()), S_OK);
  BYTE bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(writer->WriteBytes(4, bytes), S_OK);
  ComPtr<winrt_abi::IAsyncOperation<UINT32>> store;
  EXPECT_EQ(writer->StoreAsync(store.put()), S_OK);
  ComPtr<winrt_abi::IOutputStream> detached;
  EXPECT_EQ(writer->DetachStream(detached.put()), S_OK);
  ::SetEnvironmentVariableW(L"TESSARY_WINRT_COMPLETION", nullptr);
  return store;
}

TEST(StandInOperation, AnswersAsTheSystemsDoBeforeAndAfterCompletion) {
  // Started until its first status query, complete right after it.
  auto store = StartStore(L"after-status");
  UINT32 stored = 0;
  EXPECT_EQ(store->GetResults(&stored), winrt_abi::kIllegalMethodCall);
  ComPtr<winrt_abi::IAsyncInfo> info;
  ASSERT_EQ(store.As(&info), S_OK);
  winrt_abi::AsyncStatus status = winrt_abi::AsyncStatus::Completed;
  ASSERT_EQ(info->get_Status(&status), S_OK);
  EXPECT_EQ(status, winrt_abi::AsyncStatus::Started);

  RecordingHandler handler;
  ASSERT_EQ(store->put_Completed(&handler), S_OK);
  // Already complete: the handler ran inside put_Completed, on this thread.
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.invoked_on, ::GetCurrentThreadId());
  EXPECT_EQ(handler.final_status, winrt_abi::AsyncStatus::Completed);
  EXPECT_EQ(store->put_Completed(&handler), winrt_abi::kIllegalDelegateAssignment);
  EXPECT_EQ(store->GetResults(&stored), S_OK);
  EXPECT_EQ(stored, 4u);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.references, 0u);
}

TEST(StandInClasses, ListTheirInterfacesAndAnswerEachOne) {
  ComPtr<IActivationFactory> streams;
  ASSERT_EQ(Factory(winrt_abi::kInMemoryRandomAccessStream, &streams), S_OK);
  ComPtr<IInspectable> stream;
  ASSERT_EQ(streams->ActivateInstance(stream.put()), S_OK);
  ULONG count = 0;
  IID* iids = nullptr;
  ASSERT_EQ(stream->GetIids(&count, &iids), S_OK);
  EXPECT_EQ(count, 4u);
  for (ULONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> answered;
    EXPECT_EQ(stream->QueryInterface(iids[i], answered.put_void()), S_OK) << i;
  }
  ::CoTaskMemFree(iids);
  const IID agile = winrt_abi::kIidAgileObject;
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(stream->QueryInterface(agile, unknown.put_void()), S_OK);
  EXPECT_EQ(stream->QueryInterface(winrt_abi::IDataWriter::kIid, unknown.put_void()),
            E_NOINTERFACE);
}

TEST(StandInClasses, AClassItDoesNotHoldIsNoInterface) {
  for (const wchar_t* name : {L"Windows.Storage.Streams.Buffer", L"windows.media.ocr.ocrengine"}) {
    ComPtr<IActivationFactory> factory;
    const winutil::HString class_name = Name(name);
    EXPECT_EQ(DllGetActivationFactory(class_name.get(), factory.put()), E_NOINTERFACE) << name;
    EXPECT_FALSE(factory);
  }
  // The null HSTRING, the empty name, is no class at all.
  ComPtr<IActivationFactory> factory;
  EXPECT_EQ(DllGetActivationFactory(nullptr, factory.put()), E_INVALIDARG);
  EXPECT_EQ(DllGetActivationFactory(nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
