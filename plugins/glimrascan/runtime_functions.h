// The Windows Runtime's activation and string functions, looked up in
// combase at run time so the plug-in loads on systems without it (Windows
// 7 answers its version without ever activating a class).
#pragma once

#include <roapi.h>
#include <winstring.h>

namespace glimrascan {

struct RuntimeFunctions {
  decltype(::RoGetActivationFactory)* get_activation_factory = nullptr;
  decltype(::WindowsCreateStringReference)* create_string_reference = nullptr;

  // Looked up once per process; combase then stays loaded.
  static const RuntimeFunctions& Get() noexcept;
  bool available() const noexcept {
    return get_activation_factory != nullptr && create_string_reference != nullptr;
  }
};

}  // namespace glimrascan
