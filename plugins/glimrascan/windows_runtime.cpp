/*
 * Gets a class's activation factory by name through two combase functions, looked up on the first
 * call and kept for later ones; the first step that fails ends the call with its HRESULT.
 */
#include "windows_runtime.h"

#include <winstring.h>
#include <winutil/hstring.h>

#include <cwchar>

namespace glimrascan {
namespace {

struct ActivationFunctions {
  decltype(::RoGetActivationFactory)* get_activation_factory = nullptr;
  decltype(::WindowsCreateStringReference)* create_string_reference = nullptr;
};

const ActivationFunctions& Functions() noexcept {
  // Initialised once, even when threads race to the first call; a function not found then stays
  // null for the life of the process.
  static const ActivationFunctions functions{
      winutil::CombaseFunction<decltype(::RoGetActivationFactory)>("RoGetActivationFactory"),
      winutil::CombaseFunction<decltype(::WindowsCreateStringReference)>(
          "WindowsCreateStringReference")};
  return functions;
}

}  // namespace

HRESULT GetActivationFactory(const wchar_t* class_name, REFIID iid, void** factory) noexcept {
  *factory = nullptr;
  const ActivationFunctions& functions = Functions();
  // Either one missing fails the call, with the caller's pointer already nulled.
  if (functions.get_activation_factory == nullptr || functions.create_string_reference == nullptr) {
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  // A reference to our constant: nothing to allocate or free.
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  // The length excludes the terminating null. The string lives in header and class_name, so name
  // must not outlast this call.
  RETURN_IF_FAILED(functions.create_string_reference(
      class_name, static_cast<UINT32>(std::wcslen(class_name)), &header, &name));
  return functions.get_activation_factory(name, iid, factory);
}

}  // namespace glimrascan
