#include "runtime_activation.h"

#include <winutil/get_function.h>

#include <cwchar>

namespace glimrascan {

const RuntimeApi& RuntimeApi::Get() noexcept {
  static const RuntimeApi api = [] {
    RuntimeApi found;
    // Never freed: the functions are used for the life of the process.
    HMODULE combase = ::LoadLibraryW(L"combase.dll");
    if (combase == nullptr) return found;
    found.get_activation_factory =
        winutil::GetFunction<decltype(::RoGetActivationFactory)>(combase, "RoGetActivationFactory");
    found.create_string_reference = winutil::GetFunction<decltype(::WindowsCreateStringReference)>(
        combase, "WindowsCreateStringReference");
    found.delete_string =
        winutil::GetFunction<decltype(::WindowsDeleteString)>(combase, "WindowsDeleteString");
    found.get_string_raw_buffer = winutil::GetFunction<decltype(::WindowsGetStringRawBuffer)>(
        combase, "WindowsGetStringRawBuffer");
    return found;
  }();
  return api;
}

std::wstring HString::ToWide() const {
  if (value_ == nullptr) return std::wstring();
  UINT32 length = 0;
  const wchar_t* text = RuntimeApi::Get().get_string_raw_buffer(value_, &length);
  return text != nullptr ? std::wstring(text, length) : std::wstring();
}

void HString::reset() noexcept {
  // An HSTRING exists only if the API was there to make it.
  if (HSTRING old = std::exchange(value_, nullptr)) RuntimeApi::Get().delete_string(old);
}

HRESULT GetActivationFactory(const wchar_t* class_name, REFIID iid, void** factory) noexcept {
  *factory = nullptr;
  const RuntimeApi& api = RuntimeApi::Get();
  if (!api.available()) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  // A reference to our constant: nothing to allocate or free.
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  HRESULT hr = api.create_string_reference(class_name, static_cast<UINT32>(std::wcslen(class_name)),
                                           &header, &name);
  if (FAILED(hr)) return hr;
  return api.get_activation_factory(name, iid, factory);
}

}  // namespace glimrascan
