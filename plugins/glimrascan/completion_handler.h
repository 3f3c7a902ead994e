// The completion delegate handed to an IAsyncOperation<T>: a small COM
// object of our own that forwards the final status to the pipeline's
// handler. It is reference counted, so it lives as long as whichever of
// the operation and our side holds it last; the handler it carries owns
// the pipeline's shared wait record in turn.
#pragma once

#include <winrt_abi/foundation.h>
#include <winutil/c_boundary.h>
#include <winutil/com_ptr.h>

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "recognition_runtime.h"

namespace glimrascan {

template <typename T>
class CompletionHandler final : public winrt_abi::AsyncOperationCompletedHandler<T> {
 public:
  // A handler with one reference, owned by the returned pointer.
  static winutil::ComPtr<winrt_abi::AsyncOperationCompletedHandler<T>> Create(
      AsyncCompletedHandler handler) {
    auto object = std::make_unique<CompletionHandler>(std::move(handler));
    return winutil::ComPtr<winrt_abi::AsyncOperationCompletedHandler<T>>::Attach(object.release());
  }

  explicit CompletionHandler(AsyncCompletedHandler handler) : handler_(std::move(handler)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // A delegate answers its own IID, IUnknown and IAgileObject: it may be
    // invoked on any thread.
    if (!IsEqualIID(iid, winrt_abi::AsyncOperationCompletedHandler<T>::kIid) &&
        !IsEqualIID(iid, winrt_abi::kIidUnknown) && !IsEqualIID(iid, winrt_abi::kIidAgileObject)) {
      return E_NOINTERFACE;
    }
    *out = static_cast<winrt_abi::AsyncOperationCompletedHandler<T>*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // COM's rule: the last reference deletes the object.
    if (left == 0) delete this;
    return left;
  }

  // Runs on a system thread: nothing may escape it.
  HRESULT STDMETHODCALLTYPE Invoke(winrt_abi::IAsyncOperation<T>*,
                                   winrt_abi::AsyncStatus status) override {
    // The pipeline's handler only records and signals; should one throw,
    // the operation still hears that its completion was delivered.
    return winutil::Guarded("AsyncOperationCompletedHandler::Invoke", S_OK, [&] {
      if (handler_) handler_(static_cast<AsyncStatus>(status));
      return S_OK;
    });
  }

 private:
  std::atomic<ULONG> references_{1};
  AsyncCompletedHandler handler_;
};

}  // namespace glimrascan
