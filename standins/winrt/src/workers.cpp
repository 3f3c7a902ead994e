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

// The multithreaded apartment stays up for the life of the process, as the
// system's runtime keeps it: otherwise each worker would build it anew and
// the last one to end would take it down under objects (the decoder's
// imaging objects) that other workers go on using.
void KeepMultithreadedApartment() noexcept {
  static const bool kept = [] {
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    return SUCCEEDED(::CoIncrementMTAUsage(&cookie));
  }();
  static_cast<void>(kept);
}

}  // namespace

bool StartWorker(std::function<void()> task) noexcept {
  KeepMultithreadedApartment();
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
