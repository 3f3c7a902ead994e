// Owner of one HSTRING the Windows Runtime handed out (null is the empty
// string), and the lookup of combase's functions that it and every caller of
// the Windows Runtime share. They are looked up rather than linked, so a
// module that uses this still loads where there is no Windows Runtime
// (Windows 7 answers its version without ever activating a class).
#pragma once

#include <windows.h>
#include <winstring.h>

#include <string>
#include <string_view>

#include "get_function.h"
#include "unique_resource.h"

namespace winutil {

// combase.dll, loaded once per module and never freed: its functions are
// used for the life of the process. Null where the system has none.
inline HMODULE Combase() noexcept {
  static const HMODULE combase = ::LoadLibraryW(L"combase.dll");
  return combase;
}

// A function of combase's, of the declared function's own type, or null.
template <typename Function>
Function* CombaseFunction(const char* name) noexcept {
  return GetFunction<Function>(Combase(), name);
}

namespace hstring_internal {

struct StringFunctions {
  decltype(::WindowsDeleteString)* delete_string = nullptr;
  decltype(::WindowsGetStringRawBuffer)* raw_buffer = nullptr;
};

// Asked for only with a string in hand, so combase is there.
inline const StringFunctions& Functions() noexcept {
  static const StringFunctions functions{
      CombaseFunction<decltype(::WindowsDeleteString)>("WindowsDeleteString"),
      CombaseFunction<decltype(::WindowsGetStringRawBuffer)>("WindowsGetStringRawBuffer")};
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
  std::wstring ToWide() const { return std::wstring(View()); }

  // The text in place, valid while the string is held; empty for the null
  // string.
  std::wstring_view View() const noexcept {
    if (!value_) return std::wstring_view();
    UINT32 length = 0;
    const wchar_t* text = hstring_internal::Functions().raw_buffer(value_.get(), &length);
    return text != nullptr ? std::wstring_view(text, length) : std::wstring_view();
  }

 private:
  UniqueResource<hstring_internal::HStringTraits> value_;
};

}  // namespace winutil
