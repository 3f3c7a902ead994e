// The reference count of a COM object made with new: it starts with the
// creator's reference, and the last Release deletes the object, as COM's
// rule asks. Counted atomically: delegates and runtime objects are called
// on any thread.
#pragma once

#include <windows.h>

#include <atomic>

namespace winutil {

class ReferenceCount {
 public:
  ULONG Add() noexcept { return ++count_; }

  // `self` is the object that holds this count.
  template <typename Object>
  ULONG Release(Object* self) noexcept {
    const ULONG left = --count_;
    if (left == 0) delete self;
    return left;
  }

 private:
  std::atomic<ULONG> count_{1};
};

}  // namespace winutil
