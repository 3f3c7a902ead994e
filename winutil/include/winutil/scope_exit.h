// Runs a cleanup when the scope ends, for one-off steps that have no handle
// of their own (CoUninitialize, say).
#pragma once

#include <utility>

namespace winutil {

template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) noexcept : f_(std::move(f)) {}
  ~ScopeExit() {
    if (armed_) f_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  // Runs the cleanup now instead of at scope end.
  void RunNow() {
    if (armed_) {
      armed_ = false;
      f_();
    }
  }

 private:
  F f_;
  bool armed_ = true;
};

}  // namespace winutil
