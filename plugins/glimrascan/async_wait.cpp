#include "async_wait.h"

namespace glimrascan {
namespace {

// The thread's last error as an HRESULT, never a success.
HRESULT LastFailure() {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT CompletionRecord::Create(std::shared_ptr<CompletionRecord>* record) {
  auto made = std::make_shared<CompletionRecord>();
  made->event_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!made->event_) return LastFailure();
  *record = std::move(made);
  return S_OK;
}

void CompletionRecord::Complete(winrt_abi::AsyncStatus status) noexcept {
  status_.store(status);
  ::SetEvent(event_.get());
}

HRESULT CompletionRecord::Wait(winrt_abi::AsyncStatus* status) const {
  if (::WaitForSingleObject(event_.get(), INFINITE) != WAIT_OBJECT_0) return LastFailure();
  *status = status_.load();
  return S_OK;
}

}  // namespace glimrascan
