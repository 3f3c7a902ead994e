/*
 * Clears the output, then wraps the class name as a string reference and asks for its factory
 * through functions looked up at run time, stopping at the first failure.
 */
#include "runtime_activation.h"

#include <winstring.h>

#include <cwchar>

#include "runtime_functions.h"

namespace glimrascan {

HRESULT GetActivationFactory(const wchar_t* class_name, REFIID iid, void** factory) noexcept {
  *factory = nullptr;
  const RuntimeFunctions& functions = RuntimeFunctions::Get();
  if (!functions.available()) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  // A reference to our constant: nothing to allocate or free.
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  // The reference borrows header and class_name, so both must stay in place until the factory call
  // returns.
  HRESULT hr = functions.create_string_reference(
      class_name, static_cast<UINT32>(std::wcslen(class_name)), &header, &name);
  if (FAILED(hr)) return hr;
  return functions.get_activation_factory(name, iid, factory);
}

}  // namespace glimrascan
