// Waiting for one asynchronous Windows Runtime operation: block the calling
// thread until it has finished, then fetch its results. A running
// operation is handed a completion delegate of ours, a small COM object
// that shares a record (an event and the final status) with the waiting
// side; the record lives until both let go of it, so a delegate that runs
// late, or never, touches nothing freed.
#pragma once

#include <windows.h>
#include <winrt_abi/foundation.h>
#include <winutil/com_ptr.h>
#include <winutil/reference_count.h>
#include <winutil/unique_resource.h>

#include <atomic>
#include <memory>
#include <utility>

#include "windows_runtime.h"

namespace glimrascan {

// The failure an operation that ended cancelled answers.
constexpr HRESULT kOperationCanceled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

class CompletionRecord {
 public:
  // A record with an unnamed manual-reset event, not signalled.
  static HRESULT Create(std::shared_ptr<CompletionRecord>* record);

  // Stores the final status and wakes the waiter; on any thread.
  void Complete(winrt_abi::AsyncStatus status) noexcept;
  // Blocks, without a time limit, until Complete has run; then its status.
  HRESULT Wait(winrt_abi::AsyncStatus* status) const;

 private:
  winutil::UniqueHandle event_;
  std::atomic<winrt_abi::AsyncStatus> status_{winrt_abi::AsyncStatus::Started};
};

// The delegate handed to an IAsyncOperation<T>. Reference counted, so it
// lives as long as whichever of the operation and our side holds it last.
template <typename T>
class CompletionHandler final : public winrt_abi::AsyncOperationCompletedHandler<T> {
 public:
  using Interface = winrt_abi::AsyncOperationCompletedHandler<T>;

  // A delegate with one reference, owned by the returned pointer.
  static winutil::ComPtr<Interface> Create(std::shared_ptr<CompletionRecord> record) {
    auto object = std::make_unique<CompletionHandler>(std::move(record));
    return winutil::ComPtr<Interface>::Attach(object.release());
  }

  explicit CompletionHandler(std::shared_ptr<CompletionRecord> record)
      : record_(std::move(record)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // A delegate answers its own IID, IUnknown and IAgileObject: it may be
    // invoked on any thread.
    if (!IsEqualIID(iid, Interface::kIid) && !IsEqualIID(iid, winrt_abi::kIidUnknown) &&
        !IsEqualIID(iid, winrt_abi::kIidAgileObject)) {
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

  // Runs on a system thread; it only records and signals.
  HRESULT STDMETHODCALLTYPE Invoke(winrt_abi::IAsyncOperation<T>*,
                                   winrt_abi::AsyncStatus status) override {
    record_->Complete(status);
    return S_OK;
  }

 private:
  winutil::ReferenceCount references_;
  const std::shared_ptr<CompletionRecord> record_;
};

// The operation's final status: read at once when it has ended, else
// reported by a delegate registered now and waited for.
template <typename T>
HRESULT WaitForCompletion(winrt_abi::IAsyncOperation<T>* operation,
                          winrt_abi::AsyncStatus* status) {
  winutil::ComPtr<winrt_abi::IAsyncInfo> info;
  RETURN_IF_FAILED(operation->QueryInterface(winrt_abi::IAsyncInfo::kIid, info.put_void()));
  RETURN_IF_FAILED(info->get_Status(status));
  if (*status != winrt_abi::AsyncStatus::Started) return S_OK;
  std::shared_ptr<CompletionRecord> record;
  RETURN_IF_FAILED(CompletionRecord::Create(&record));
  // The operation keeps its own reference for as long as it needs one.
  RETURN_IF_FAILED(operation->put_Completed(CompletionHandler<T>::Create(record).get()));
  return record->Wait(status);
}

// The results of an operation once it has finished (E_POINTER for no
// operation): kOperationCanceled when it ended cancelled, its failure
// status when it ended in error.
template <typename T>
HRESULT AwaitResults(winrt_abi::IAsyncOperation<T>* operation, T* results) {
  if (operation == nullptr) return E_POINTER;
  winrt_abi::AsyncStatus status = winrt_abi::AsyncStatus::Started;
  RETURN_IF_FAILED(WaitForCompletion(operation, &status));
  if (status == winrt_abi::AsyncStatus::Canceled) return kOperationCanceled;
  RETURN_IF_FAILED(operation->GetResults(results));
  // An operation that ended in error has no results, whatever it answers.
  return status == winrt_abi::AsyncStatus::Error ? E_FAIL : S_OK;
}

// The same for an operation that yields an object, which a success must
// hand out; `result` owns it, and holds nothing after a failure.
template <typename Interface>
HRESULT AwaitResults(winrt_abi::IAsyncOperation<Interface*>* operation,
                     winutil::ComPtr<Interface>* result) {
  const HRESULT hr = AwaitResults<Interface*>(operation, result->put());
  if (FAILED(hr)) {
    result->reset();
    return hr;
  }
  return RequireObject(*result);
}

}  // namespace glimrascan
