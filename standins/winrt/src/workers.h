// Work items on which asynchronous operations complete, run on the
// process's thread pool; WaitForWorkers lets a test know every one has let
// go of what it held before it counts live objects.
#pragma once

#include <windows.h>

#include <functional>

namespace winrt_standin {

// Runs `task` on a thread-pool thread in the multithreaded apartment.
// False when it could not be queued (the task is then not run).
bool StartWorker(std::function<void()> task) noexcept;

// True once no worker is running, false after `timeout_ms` without that.
bool WaitForWorkers(DWORD timeout_ms);

}  // namespace winrt_standin
