#include "pure_call_forwarder.h"

#include <windows.h>

#include <cstdlib>

#include <winutil/get_function.h>

#if !defined(_MSC_VER)
namespace {

using PureCall = void __cdecl();

PureCall* FindPureCallHook() noexcept {
  return winutil::GetFunction<PureCall>(
      ::GetModuleHandleW(tessary_error_sdk::kCrashPluginModuleName),
      tessary_error_sdk::kPureCallExportName);
}

// Found at the module's start, when the loader lock is this thread's own:
// looked up at the call, it would wait for that lock, which another thread
// may hold for good, before any hook could arm its watchdog.
PureCall* const g_pure_call_hook = FindPureCallHook();

}  // namespace

// MSVC's pure virtual calls reach the runtime's handler by themselves.
extern "C" [[noreturn]] void __cxa_pure_virtual() {
  // A module started before the plug-in was loaded looks it up now.
  PureCall* report = g_pure_call_hook != nullptr ? g_pure_call_hook : FindPureCallHook();
  if (report != nullptr) report();  // does not return
  // Without the plug-in: abort, as GCC's own handler ends.
  std::abort();
}
#endif
