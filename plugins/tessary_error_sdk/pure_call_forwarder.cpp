#include "pure_call_forwarder.h"

#include <windows.h>

#include <cstdlib>

#include <winutil/get_function.h>

#if !defined(_MSC_VER)
// MSVC's pure virtual calls reach the runtime's handler by themselves.
extern "C" [[noreturn]] void __cxa_pure_virtual() {
  using PureCall = void __cdecl();
  const HMODULE plugin = ::GetModuleHandleW(tessary_error_sdk::kCrashPluginModuleName);
  if (auto report =
          winutil::GetFunction<PureCall>(plugin, tessary_error_sdk::kPureCallExportName)) {
    report();  // does not return
  }
  // Without the plug-in: abort, as GCC's own handler ends.
  std::abort();
}
#endif
