/*
 * Passes the crash hooks' settings to the C runtime along one of two paths fixed at compile time.
 * Under MSVC the setters are called directly. Elsewhere each call finds the runtime module through
 * the address of `signal`, looks the setter up by name and skips it when the lookup gives null.
 * Nothing is cached here, so every call repeats the lookup.
 */
#include "c_runtime_hooks.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>

#include <winutil/get_function.h>

namespace tessary_error_sdk {
namespace {

constexpr unsigned int kWriteAbortMessage = 0x1;  // _WRITE_ABORT_MSG
constexpr unsigned int kCallReportFault = 0x2;    // _CALL_REPORTFAULT

#if !defined(_MSC_VER)
// The runtime DLL that holds `signal` as this module calls it.
HMODULE LoadedCRuntime() {
  // Stays null if the address lookup fails. The unchanged reference count means no caller has to
  // free the handle.
  HMODULE module = nullptr;
  auto signal_function = &::signal;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(signal_function)), &module);
  return module;
}

using PureCallSetter = PureCallFunction __cdecl(PureCallFunction);
using InvalidParameterSetter = InvalidParameterFunction __cdecl(InvalidParameterFunction);
using AbortBehaviorSetter = unsigned int __cdecl(unsigned int flags, unsigned int mask);
using ErrorModeSetter = int __cdecl(int mode);

constexpr int kOutToStderr = 1;  // _OUT_TO_STDERR
#endif

}  // namespace

#if defined(_MSC_VER)
// MSVC's runtime (the DLL one, /MD) has every setter, its pure-call one in
// vcruntime rather than beside `signal`: call them as declared.
void SetRuntimePureCallHandler(PureCallFunction handler) { _set_purecall_handler(handler); }

void SetRuntimeInvalidParameterHandler(InvalidParameterFunction handler) {
  _set_invalid_parameter_handler(handler);
}

// The mask picks the bits to change and the zero gives their new value: 0x1 | 0x2 = 0x3, so both
// are cleared and other flags stay as they were.
void DisableAbortMessage() { _set_abort_behavior(0, kWriteAbortMessage | kCallReportFault); }

ExceptionPointersSlot FindRuntimeExceptionPointersSlot() { return &__pxcptinfoptrs; }
#else
void SetRuntimePureCallHandler(PureCallFunction handler) {
  if (auto set = winutil::GetFunction<PureCallSetter>(LoadedCRuntime(), "_set_purecall_handler")) {
    set(handler);
  }
}

void SetRuntimeInvalidParameterHandler(InvalidParameterFunction handler) {
  if (auto set = winutil::GetFunction<InvalidParameterSetter>(LoadedCRuntime(),
                                                              "_set_invalid_parameter_handler")) {
    set(handler);
  }
}

void DisableAbortMessage() {
  const HMODULE runtime = LoadedCRuntime();
  if (auto set = winutil::GetFunction<AbortBehaviorSetter>(runtime, "_set_abort_behavior")) {
    set(0, kWriteAbortMessage | kCallReportFault);
    return;
  }
  // Reached only without `_set_abort_behavior`, since the branch above returns.
  if (auto set = winutil::GetFunction<ErrorModeSetter>(runtime, "_set_error_mode")) {
    set(kOutToStderr);
  }
}

ExceptionPointersSlot FindRuntimeExceptionPointersSlot() {
  using SlotFunction = void** __cdecl();
  // Answers the function itself, uncalled: the slot belongs to the calling thread, so a hook must
  // call it on the faulting one.
  return winutil::GetFunction<SlotFunction>(LoadedCRuntime(), "__pxcptinfoptrs");
}
#endif

}  // namespace tessary_error_sdk
