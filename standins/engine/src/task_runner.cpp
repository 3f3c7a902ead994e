#include "task_runner.h"

#include <winutil/c_boundary.h>

#include <utility>

#include "module_instance.h"

namespace tessary_engine {
namespace {

constexpr wchar_t kWindowClass[] = L"TessaryEngineTaskRunner";
constexpr UINT kWakeMessage = WM_APP + 1;

void EnsureWindowClass(WNDPROC procedure) {
  WNDCLASSW window_class = {};
  if (::GetClassInfoW(ModuleInstance(), kWindowClass, &window_class)) return;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ModuleInstance();
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassW(&window_class);
}

}  // namespace

TaskRunner::TaskRunner() : thread_id_(::GetCurrentThreadId()) {
  EnsureWindowClass(&TaskRunner::WindowProcedure);
  window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              ModuleInstance(), nullptr);
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
}

TaskRunner::~TaskRunner() {
  *alive_ = false;
  Stop();
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

bool TaskRunner::Post(Task task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || window_ == nullptr) return false;
  queue_.push_back(std::move(task));
  if (!wake_posted_) {
    wake_posted_ = ::PostMessageW(window_, kWakeMessage, 0, 0) != FALSE;
  }
  return true;
}

void TaskRunner::Stop() {
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    dropped.swap(queue_);
  }
  // The dropped tasks' captures are released here, outside the lock.
}

bool TaskRunner::RunsTasksOnCurrentThread() const { return ::GetCurrentThreadId() == thread_id_; }

void TaskRunner::RunPending() {
  std::shared_ptr<bool> alive = alive_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_posted_ = false;
  }
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    winutil::Guarded("engine task", task);
    if (!*alive) return;
  }
}

LRESULT CALLBACK TaskRunner::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) noexcept {
  if (message == kWakeMessage) {
    auto* runner = reinterpret_cast<TaskRunner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (runner != nullptr) winutil::Guarded("engine tasks", [runner] { runner->RunPending(); });
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tessary_engine
