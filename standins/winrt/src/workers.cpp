#include "workers.h"

#include <objbase.h>
#include <winutil/c_boundary.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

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

void CountWorker(int change) noexcept {
  try {
    std::lock_guard<std::mutex> lock(workers_mutex);
    running_workers += change;
  } catch (...) {
    // Locking a process-wide mutex fails only on a broken runtime.
  }
  workers_done.notify_all();
}

struct WorkItem {
  std::function<void()> task;
  // This DLL, referenced for as long as the callback runs in it.
  HMODULE module = nullptr;
};

HMODULE ReferenceThisModule() noexcept {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&KeepMultithreadedApartment), &module);
  return module;
}

void CALLBACK RunWorkItem(PTP_CALLBACK_INSTANCE instance, void* context) noexcept {
  std::unique_ptr<WorkItem> item(static_cast<WorkItem*>(context));
  // The reference goes only once this callback has returned: the rest of
  // it still runs in this DLL.
  ::FreeLibraryWhenCallbackReturns(instance, item->module);
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A task reports its own failures through its operation; anything else
  // stops here, in the thread pool's callback.
  winutil::Guarded("winrt stand-in worker", [&] { item->task(); });
  // Whatever the task held goes before the worker counts as finished.
  item.reset();
  if (SUCCEEDED(init)) ::CoUninitialize();
  CountWorker(-1);
}

}  // namespace

bool StartWorker(std::function<void()> task) noexcept {
  KeepMultithreadedApartment();
  std::unique_ptr<WorkItem> item;
  try {
    item = std::make_unique<WorkItem>();
    item->task = std::move(task);
  } catch (...) {
    return false;
  }
  item->module = ReferenceThisModule();
  if (item->module == nullptr) return false;
  CountWorker(+1);
  // The process's thread pool, where the system's runtime runs the work of
  // its asynchronous operations too.
  if (!::TrySubmitThreadpoolCallback(RunWorkItem, item.get(), nullptr)) {
    ::FreeLibrary(item->module);
    CountWorker(-1);
    return false;
  }
  static_cast<void>(item.release());
  return true;
}

bool WaitForWorkers(DWORD timeout_ms) {
  std::unique_lock<std::mutex> lock(workers_mutex);
  return workers_done.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [] { return running_workers == 0; });
}

}  // namespace winrt_standin
