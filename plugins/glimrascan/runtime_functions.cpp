#include "runtime_functions.h"

#include <winutil/get_function.h>

namespace glimrascan {

const RuntimeFunctions& RuntimeFunctions::Get() noexcept {
  static const RuntimeFunctions functions = [] {
    RuntimeFunctions found;
    // Never freed: the functions are used for the life of the process, and
    // the HSTRING owner finds its own in the same loaded module.
    HMODULE combase = ::LoadLibraryW(L"combase.dll");
    if (combase == nullptr) return found;
    found.get_activation_factory =
        winutil::GetFunction<decltype(::RoGetActivationFactory)>(combase, "RoGetActivationFactory");
    found.create_string_reference = winutil::GetFunction<decltype(::WindowsCreateStringReference)>(
        combase, "WindowsCreateStringReference");
    return found;
  }();
  return functions;
}

}  // namespace glimrascan
