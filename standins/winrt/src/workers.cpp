#include "workers.h"

#include <objbase.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace winrt_standin {
namespace {

std::mutex workers_mutex;
std::condition_variable workers_done;
int running_workers = 0;

}  // namespace

bool StartWorker(std::function<void()> task) noexcept {
  try {
    {
      std::lock_guard<std::mutex> lock(workers_mutex);
      ++running_workers;
    }
    std::thread([task = std::move(task)]() mutable {
      const HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      try {
        task();
      } catch (...) {
        // A task reports its own failures through its operation.
      }
      // Whatever the task held goes before the worker counts as finished.
      task = nullptr;
      if (SUCCEEDED(init)) ::CoUninitialize();
      std::lock_guard<std::mutex> lock(workers_mutex);
      --running_workers;
      workers_done.notify_all();
    }).detach();
    return true;
  } catch (...) {
    std::lock_guard<std::mutex> lock(workers_mutex);
    --running_workers;
    workers_done.notify_all();
    return false;
  }
}

bool WaitForWorkers(DWORD timeout_ms) noexcept {
  std::unique_lock<std::mutex> lock(workers_mutex);
  return workers_done.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [] { return running_workers == 0; });
}

}  // namespace winrt_standin
