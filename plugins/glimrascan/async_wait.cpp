#include "async_wait.h"

#include <winutil/unique_resource.h>

#include <atomic>
#include <memory>

namespace glimrascan {
namespace {

// Shared by the waiting side and the handler.
struct CompletionRecord {
  winutil::UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<AsyncStatus> status{AsyncStatus::kStarted};
};

// The thread's last error as an HRESULT, never a success.
HRESULT LastFailure() {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT WaitForCompletion(const std::function<HRESULT(AsyncCompletedHandler)>& set_completed,
                          AsyncStatus* final_status) {
  auto record = std::make_shared<CompletionRecord>();
  if (!record->event) return LastFailure();
  const HRESULT hr = set_completed([record](AsyncStatus status) {
    record->status.store(status);
    ::SetEvent(record->event.get());
  });
  if (FAILED(hr)) return hr;
  if (::WaitForSingleObject(record->event.get(), INFINITE) != WAIT_OBJECT_0) {
    return LastFailure();
  }
  *final_status = record->status.load();
  return S_OK;
}

}  // namespace glimrascan
