// Runs a fault on a thread of its own and waits for it, for the programs
// that test the crash hooks: on a thread of the C++ runtime, or on one the
// system started directly, without the runtime's start-up code.
#pragma once

#include <windows.h>

#include <thread>

namespace tessary_error_sdk {

inline void OnWorker(void (*fault)()) { std::thread(fault).join(); }

inline void OnSystemThread(void (*fault)()) {
  HANDLE thread = ::CreateThread(
      nullptr, 0,
      [](void* parameter) -> DWORD {
        reinterpret_cast<void (*)()>(parameter)();
        return 0;
      },
      reinterpret_cast<void*>(fault), 0, nullptr);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
}

}  // namespace tessary_error_sdk
