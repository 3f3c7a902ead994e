#include "crash_worker.h"

#include <atomic>

#include "running_thread.h"

namespace tessary_error_sdk {
namespace {

// Room for the symbol handler, the walk and the minidump writer.
constexpr SIZE_T kWorkerStack = 1 << 20;

// Alive as long as the process: the worker waits on them until it ends.
HANDLE g_job_ready = nullptr;
HANDLE g_job_done = nullptr;
std::atomic<DWORD> g_worker_thread{0};
std::atomic<bool> g_started{false};
std::atomic<bool> g_running{false};

void (*g_job)(void*) = nullptr;
void* g_argument = nullptr;

DWORD WINAPI WorkerThread(void* running) noexcept {
  MarkRunning(running);
  for (;;) {
    if (::WaitForSingleObject(g_job_ready, INFINITE) != WAIT_OBJECT_0) return 1;
    g_job(g_argument);
    ::SetEvent(g_job_done);
  }
}

}  // namespace

bool StartCrashWorker() noexcept {
  if (g_started.exchange(true)) return g_worker_thread.load() != 0;
  g_job_ready = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_job_done = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_job_ready == nullptr || g_job_done == nullptr) return false;
  const DWORD id = StartRunningThread(&WorkerThread, kWorkerStack, &g_running);
  if (id == 0) return false;
  g_worker_thread.store(id);
  return true;
}

void RunOnCrashWorker(void (*job)(void*), void* argument) noexcept {
  // A worker that never began (its start blocked behind the loader lock)
  // would never take the job.
  if (g_worker_thread.load() == 0 || !g_running.load() || OnCrashWorker()) {
    job(argument);
    return;
  }
  g_job = job;
  g_argument = argument;
  ::SetEvent(g_job_ready);
  // No limit: the watchdog ends the process should the job never return.
  ::WaitForSingleObject(g_job_done, INFINITE);
}

bool OnCrashWorker() noexcept {
  const DWORD worker = g_worker_thread.load();
  return worker != 0 && worker == ::GetCurrentThreadId();
}

}  // namespace tessary_error_sdk
