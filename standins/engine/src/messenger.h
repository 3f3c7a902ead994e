// The object behind FlutterDesktopMessengerRef: reference-counted and
// lockable, so a plug-in thread holding it can find out safely whether the
// engine is still there.
#pragma once

#include <atomic>
#include <mutex>

namespace tessary_engine {

class Engine;

class Messenger {
 public:
  // Starts with the engine's own reference.
  explicit Messenger(Engine* engine) : engine_(engine) {}
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  Messenger* AddRef() {
    references_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

  bool IsAvailable() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return engine_ != nullptr;
  }

  // Null once the engine shut down.
  Engine* engine() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return engine_;
  }

  void Detach() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_ = nullptr;
  }

 private:
  ~Messenger() = default;

  std::recursive_mutex mutex_;
  std::atomic<int> references_{1};
  Engine* engine_;
};

}  // namespace tessary_engine
