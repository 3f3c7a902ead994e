// Waiting for one asynchronous runtime operation: block the calling thread
// until it has finished, then fetch its results.
#pragma once

#include <windows.h>

#include <functional>

#include "recognition_runtime.h"

namespace glimrascan {

// The failure an operation that ended cancelled answers.
constexpr HRESULT kOperationCanceled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// Registers a completion handler through `set_completed` and blocks, without
// a time limit, until the handler has run; then stores its status. The
// handler's record (event and status) lives until both sides let go of it,
// so a handler that runs late, or never, touches nothing freed.
HRESULT WaitForCompletion(const std::function<HRESULT(AsyncCompletedHandler)>& set_completed,
                          AsyncStatus* final_status);

// The operation's results once it has finished: kOperationCanceled when it
// ended cancelled, its failure status when it ended in error.
template <typename Result>
HRESULT AwaitResults(AsyncOperation<Result>& operation, Result* result) {
  AsyncStatus status = AsyncStatus::kStarted;
  HRESULT hr = operation.GetStatus(&status);
  if (FAILED(hr)) return hr;
  if (status == AsyncStatus::kStarted) {
    hr = WaitForCompletion(
        [&operation](AsyncCompletedHandler handler) {
          return operation.SetCompleted(std::move(handler));
        },
        &status);
    if (FAILED(hr)) return hr;
  }
  if (status == AsyncStatus::kCanceled) return kOperationCanceled;
  hr = operation.GetResults(result);
  // An operation that ended in error has no results, whatever it answers.
  if (SUCCEEDED(hr) && status == AsyncStatus::kError) hr = E_FAIL;
  return hr;
}

}  // namespace glimrascan
