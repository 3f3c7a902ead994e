// Runs tasks on the platform thread from its ordinary message loop. Any
// thread may post; a message-only window wakes the loop, so no engine work
// ever runs on the poster's thread.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tessary_engine {

class TaskRunner {
 public:
  using Task = std::function<void()>;

  // Binds the runner to the calling thread, which must run a message loop.
  TaskRunner();
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Any thread. False once stopped: the task is dropped.
  bool Post(Task task);

  // Drops what is queued and refuses later posts.
  void Stop();

  bool RunsTasksOnCurrentThread() const;

  // Runs what is queued now. The message loop calls it; a task may destroy
  // the runner, after which the call returns at once. A task that throws is
  // reported on standard error and the rest still run.
  void RunPending();

 private:
  // The system calls it: nothing may unwind through the message loop.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;

  DWORD thread_id_;
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<Task> queue_;
  bool wake_posted_ = false;
  bool stopped_ = false;
  // Cleared by the destructor, so a running RunPending notices that a task
  // destroyed the runner under it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessary_engine
