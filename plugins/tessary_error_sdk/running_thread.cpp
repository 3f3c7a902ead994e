#include "running_thread.h"

namespace tessary_error_sdk {

DWORD StartRunningThread(LPTHREAD_START_ROUTINE procedure, SIZE_T stack_reservation,
                         std::atomic<bool>* running) noexcept {
  DWORD id = 0;
  HANDLE thread = ::CreateThread(nullptr, stack_reservation, procedure, running,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (thread == nullptr) return 0;
  // The handle is not needed to wait for the start; the thread lives as
  // long as the process.
  ::CloseHandle(thread);
  const ULONGLONG deadline = ::GetTickCount64() + kThreadStartBound;
  while (!running->load() && ::GetTickCount64() < deadline) ::Sleep(1);
  return id;
}

}  // namespace tessary_error_sdk
