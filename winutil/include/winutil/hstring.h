// Owner of one HSTRING the Windows Runtime handed out (null is the empty
// string). Its two functions are looked up in combase rather than linked, so
// a module that uses this still loads where there is no Windows Runtime: an
// HSTRING can only exist once combase is loaded, and that is where they are
// found.
#pragma once

#include <windows.h>
#include <winstring.h>

#include <string>
#include <utility>

#include "get_function.h"

namespace winutil {

class HString {
 public:
  HString() noexcept = default;
  ~HString() { reset(); }
  HString(HString&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  HString& operator=(HString&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;

  // Lets go of the held string and hands out the slot a call fills.
  HSTRING* put() noexcept {
    reset();
    return &value_;
  }
  HSTRING get() const noexcept { return value_; }

  // The text as UTF-16; empty for the null string.
  std::wstring ToWide() const {
    if (value_ == nullptr) return std::wstring();
    UINT32 length = 0;
    const wchar_t* text = Functions().raw_buffer(value_, &length);
    return text != nullptr ? std::wstring(text, length) : std::wstring();
  }

  void reset() noexcept {
    if (HSTRING old = std::exchange(value_, nullptr)) Functions().delete_string(old);
  }

 private:
  struct StringFunctions {
    decltype(::WindowsDeleteString)* delete_string = nullptr;
    decltype(::WindowsGetStringRawBuffer)* raw_buffer = nullptr;
  };

  // Asked for only with a string in hand, so combase is loaded by then.
  static const StringFunctions& Functions() noexcept {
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

  HSTRING value_ = nullptr;
};

}  // namespace winutil
