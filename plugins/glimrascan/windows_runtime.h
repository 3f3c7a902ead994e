// Calling the Windows Runtime: its classes activated by name through
// combase, and the one-word check every call's HRESULT goes through. The
// functions are looked up at run time (winutil/hstring.h), so the plug-in
// loads on systems without them.
#pragma once

#include <roapi.h>
#include <winrt_abi/foundation.h>
#include <winutil/com_ptr.h>

// Evaluates `call` once and returns its HRESULT from the enclosing function
// when it failed.
#define RETURN_IF_FAILED(call)          \
  do {                                  \
    const HRESULT checked_hr_ = (call); \
    if (FAILED(checked_hr_)) {          \
      return checked_hr_;               \
    }                                   \
  } while (false)

namespace glimrascan {

// RoGetActivationFactory for `class_name`, asked for `iid`. Where the system
// has no Windows Runtime, ERROR_PROC_NOT_FOUND as an HRESULT.
HRESULT GetActivationFactory(const wchar_t* class_name, REFIID iid, void** factory) noexcept;

template <typename Interface>
HRESULT GetActivationFactory(const wchar_t* class_name,
                             winutil::ComPtr<Interface>* factory) noexcept {
  return GetActivationFactory(class_name, winrt_abi::IidOf<Interface>(), factory->put_void());
}

// A call that succeeded must have handed out its object: a missing one is
// the failure E_POINTER.
template <typename Interface>
HRESULT RequireObject(const winutil::ComPtr<Interface>& object) noexcept {
  return object ? S_OK : E_POINTER;
}

}  // namespace glimrascan
