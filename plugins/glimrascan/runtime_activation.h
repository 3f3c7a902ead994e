// Activation of a Windows Runtime class by name.
#pragma once

#include <roapi.h>

namespace glimrascan {

// RoGetActivationFactory for `class_name`, asked for `iid`. Where the system
// has no Windows Runtime, ERROR_PROC_NOT_FOUND as an HRESULT.
HRESULT GetActivationFactory(const wchar_t* class_name, REFIID iid, void** factory) noexcept;

}  // namespace glimrascan
