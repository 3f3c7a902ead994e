// Looks up a function that may be missing at run time, as a pointer of the
// declared function's own type, so call sites need no casts:
//   auto fn = winutil::GetFunction<decltype(::EnableNonClientDpiScaling)>(
//       module, "EnableNonClientDpiScaling");
#pragma once

#include <windows.h>

#include <type_traits>

namespace winutil {

template <typename Function>
Function* GetFunction(HMODULE module, const char* name) noexcept {
  static_assert(std::is_function_v<Function>, "pass the function type, e.g. decltype(::F)");
  if (module == nullptr) return nullptr;
  FARPROC address = ::GetProcAddress(module, name);
  // GetProcAddress answers a generic function pointer; the caller names the
  // real type.
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
}

}  // namespace winutil
