// Owner of one HSTRING the Windows Runtime handed out (null is the empty
// string). Its two functions are looked up in combase rather than linked, so
// a module that uses this still loads where there is no Windows Runtime: an
// HSTRING can only exist once combase is loaded, and that is where they are
// found.
#pragma once

#include <windows.h>
#include <winstring.h>

#include <string>

#include "get_function.h"
#include "unique_resource.h"

namespace winutil {
namespace hstring_internal {

struct StringFunctions {
  decltype(::WindowsDeleteString)* delete_string = nullptr;
  decltype(::WindowsGetStringRawBuffer)* raw_buffer = nullptr;
};

// Asked for only with a string in hand, so combase is loaded by then.
inline const StringFunctions& Functions() noexcept {
  static const StringFunctions functions = [] {
    const HMODULE combase = ::GetModuleHandleW(L"combase.dll");
    StringFunctions found;
    found.delete_string =
        GetFunction<decltype(::WindowsDeleteString)>(combase, "WindowsDeleteString");
    found.raw_buffer =
        GetFunction<decltype(::WindowsGetStringRawBuffer)>(combase, "WindowsGetStringRawBuffer");
    return found;
  }();
  return functions;
}

struct HStringTraits {
  using Type = HSTRING;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type value) noexcept { Functions().delete_string(value); }
};

}  // namespace hstring_internal

class HString {
 public:
  // Lets go of the held string and hands out the slot a call fills.
  HSTRING* put() noexcept { return value_.put(); }
  HSTRING get() const noexcept { return value_.get(); }
  void reset() noexcept { value_.reset(); }

  // The text as UTF-16; empty for the null string.
  std::wstring ToWide() const {
    if (!value_) return std::wstring();
    UINT32 length = 0;
    const wchar_t* text = hstring_internal::Functions().raw_buffer(value_.get(), &length);
    return text != nullptr ? std::wstring(text, length) : std::wstring();
  }

 private:
  UniqueResource<hstring_internal::HStringTraits> value_;
};

}  // namespace winutil
