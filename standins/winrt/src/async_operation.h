// IAsyncOperation<T> (with IAsyncInfo) as the system's operations behave:
// the handler may be set once; set after completion it runs at once, on
// the setting thread, before put_Completed returns; GetResults before
// completion is an illegal method call. StartOperation runs the work now or
// on a worker thread, and applies the fault knobs of every phase.
#pragma once

#include <winutil/c_boundary.h>
#include <winutil/com_ptr.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "faults.h"
#include "runtime_object.h"
#include "srw_lock.h"
#include "workers.h"

namespace winrt_standin {

// T: UINT32 or an interface pointer.
template <typename T>
class AsyncOperation final
    : public RuntimeObject<winrt_abi::IAsyncOperation<T>, winrt_abi::IAsyncInfo> {
 public:
  using Handler = winrt_abi::AsyncOperationCompletedHandler<T>;
  using Status = winrt_abi::AsyncStatus;

  explicit AsyncOperation(const wchar_t* class_name)
      : RuntimeObject<winrt_abi::IAsyncOperation<T>, winrt_abi::IAsyncInfo>(class_name),
        id_(NextId()) {}
  ~AsyncOperation() override { ReleaseResult(); }

  // Ends the operation once; later calls are ignored. `result` is borrowed.
  // It cannot fail: a waiter of the operation waits for it without a limit.
  void Complete(Status status, HRESULT error, T result) noexcept {
    winutil::ComPtr<Handler> handler;
    {
      std::lock_guard<SrwLock> lock(lock_);
      if (status_ != Status::Started) return;
      status_ = status;
      error_ = error;
      if (status == Status::Completed) {
        result_ = result;
        if constexpr (std::is_pointer_v<T>) {
          if (result_ != nullptr) result_->AddRef();
        }
      }
      handler = std::move(handler_);
    }
    if (handler) handler->Invoke(this, status);
  }

  // Failures the status query and the handler's registration answer
  // (S_OK: none); set before the operation is handed out.
  void SetPhaseFailures(HRESULT status_failure, HRESULT handler_failure) {
    std::lock_guard<SrwLock> lock(lock_);
    status_failure_ = status_failure;
    handler_failure_ = handler_failure;
  }

  HRESULT STDMETHODCALLTYPE put_Completed(Handler* handler) override {
    if (handler == nullptr) return E_INVALIDARG;
    Status status;
    {
      std::lock_guard<SrwLock> lock(lock_);
      if (FAILED(handler_failure_)) return handler_failure_;
      if (handler_assigned_) return winrt_abi::kIllegalDelegateAssignment;
      handler_assigned_ = true;
      status = status_;
      if (status == Status::Started) {
        handler_ = winutil::ComPtr<Handler>::Borrow(handler);
        return S_OK;
      }
    }
    handler->Invoke(this, status);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(Handler** handler) override {
    if (handler == nullptr) return E_POINTER;
    std::lock_guard<SrwLock> lock(lock_);
    *handler = handler_.get();
    if (*handler != nullptr) (*handler)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetResults(T* results) override {
    if (results == nullptr) return E_POINTER;
    std::lock_guard<SrwLock> lock(lock_);
    switch (status_) {
      case Status::Completed:
        *results = result_;
        if constexpr (std::is_pointer_v<T>) {
          if (result_ != nullptr) result_->AddRef();
        }
        return S_OK;
      case Status::Error:
        return error_;
      default:
        return winrt_abi::kIllegalMethodCall;
    }
  }

  HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override {
    if (id == nullptr) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Status(Status* status) override {
    if (status == nullptr) return E_POINTER;
    std::function<void()> deferred;
    {
      std::lock_guard<SrwLock> lock(lock_);
      if (FAILED(status_failure_)) return status_failure_;
      *status = status_;
      deferred = std::move(deferred_);
    }
    // The status already answered stays "started".
    if (deferred) deferred();
    return S_OK;
  }

  // Work to run on the first status query (the after-status mode).
  void DeferUntilStatus(std::function<void()> work) {
    std::lock_guard<SrwLock> lock(lock_);
    deferred_ = std::move(work);
  }
  HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* error) override {
    if (error == nullptr) return E_POINTER;
    std::lock_guard<SrwLock> lock(lock_);
    *error = error_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Cancel() override {
    Complete(Status::Canceled, S_OK, T{});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

 private:
  static UINT32 NextId() {
    static std::atomic<UINT32> next{1};
    return next++;
  }
  void ReleaseResult() {
    if constexpr (std::is_pointer_v<T>) {
      if (result_ != nullptr) result_->Release();
    }
  }

  const UINT32 id_;
  SrwLock lock_;
  Status status_ = Status::Started;
  HRESULT error_ = S_OK;
  T result_{};
  bool handler_assigned_ = false;
  HRESULT status_failure_ = S_OK;
  HRESULT handler_failure_ = S_OK;
  winutil::ComPtr<Handler> handler_;
  std::function<void()> deferred_;
};

// Work yields an owned result (one reference) or fails with an HRESULT.
template <typename T>
using Work = std::function<HRESULT(T* result)>;

// Ends `op` with the fault, or with what `work` yields.
template <typename T>
void RunWork(AsyncOperation<T>* op, const Fault& fault, const Work<T>& work) {
  using Status = winrt_abi::AsyncStatus;
  if (fault.kind == Fault::Kind::kCancel) return op->Complete(Status::Canceled, S_OK, T{});
  if (fault.kind == Fault::Kind::kFail) return op->Complete(Status::Error, fault.error, T{});
  if (fault.kind == Fault::Kind::kNull) return op->Complete(Status::Completed, S_OK, T{});
  T result{};
  // Whatever happens, the operation ends: a caller waits for it without a
  // time limit.
  const HRESULT hr =
      winutil::GuardedHResult("winrt stand-in operation", [&] { return work(&result); });
  if (FAILED(hr)) return op->Complete(Status::Error, hr, T{});
  op->Complete(Status::Completed, S_OK, result);
  if constexpr (std::is_pointer_v<T>) {
    if (result != nullptr) result->Release();
  }
}

// A new operation for `work`, completed before it is handed out or on a
// worker thread, as the knobs say; the fault knobs for `operation` fail its
// start, its status query or its handler's registration, or replace the
// work's outcome.
// The work is made into its function inside the guard: that may allocate.
template <typename T, typename Body>
HRESULT StartOperation(Operation operation, const wchar_t* class_name, Body&& body,
                       winrt_abi::IAsyncOperation<T>** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return winutil::GuardedHResult("winrt stand-in operation start", [&]() -> HRESULT {
    const std::string knobs = FaultKnobs();
    const Fault start = FaultIn(knobs, operation, Phase::kStart);
    if (start.hands_out_nothing()) return S_OK;
    if (FAILED(start.failure())) return start.failure();
    Work<T> work(std::forward<Body>(body));
    winutil::ComPtr<AsyncOperation<T>> op;
    HRESULT hr = MakeObject<AsyncOperation<T>>(op.put(), class_name);
    if (FAILED(hr)) return hr;
    const HRESULT handler_failure = FaultIn(knobs, operation, Phase::kHandler).failure();
    op->SetPhaseFailures(FaultIn(knobs, operation, Phase::kStatus).failure(), handler_failure);
    const Fault fault = FaultIn(knobs, operation);
    auto run = [op, fault, work]() { RunWork(op.get(), fault, work); };
    // A refused handler needs a caller that asks to register one.
    const Completion completion =
        FAILED(handler_failure) ? Completion::kAfterStatus : CompletionOf(operation);
    switch (completion) {
      case Completion::kAtOnce:
        run();
        break;
      case Completion::kOnWorker:
        if (!StartWorker(std::move(run))) return E_OUTOFMEMORY;
        break;
      case Completion::kAfterStatus:
        // The operation holds its own work; a raw pointer breaks the cycle.
        op->DeferUntilStatus([raw = op.get(), fault, work = std::move(work)]() mutable {
          winutil::ComPtr<AsyncOperation<T>> self = winutil::ComPtr<AsyncOperation<T>>::Borrow(raw);
          RunWork(self.get(), fault, work);
        });
        break;
    }
    *out = op.detach();
    return S_OK;
  });
}

}  // namespace winrt_standin
