// A slim reader/writer lock of the system's, used exclusively: it needs no
// set-up, never fails and never throws, so code that must run to its end
// (an operation's completion) can hold it.
#pragma once

#include <windows.h>

namespace winrt_standin {

class SrwLock {
 public:
  SrwLock() = default;
  SrwLock(const SrwLock&) = delete;
  SrwLock& operator=(const SrwLock&) = delete;

  void lock() noexcept { ::AcquireSRWLockExclusive(&lock_); }
  void unlock() noexcept { ::ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

}  // namespace winrt_standin
