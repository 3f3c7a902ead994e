// The Windows Runtime's activation and string functions, looked up in
// combase at run time so the plug-in loads on systems without it (Windows
// 7 answers its version without ever activating a class); an owner of the
// HSTRINGs the runtime hands out; and class activation by name.
#pragma once

#include <roapi.h>
#include <winstring.h>

#include <string>
#include <utility>

namespace glimrascan {

struct RuntimeApi {
  decltype(::RoGetActivationFactory)* get_activation_factory = nullptr;
  decltype(::WindowsCreateStringReference)* create_string_reference = nullptr;
  decltype(::WindowsDeleteString)* delete_string = nullptr;
  decltype(::WindowsGetStringRawBuffer)* get_string_raw_buffer = nullptr;

  // Looked up once per process; combase then stays loaded.
  static const RuntimeApi& Get() noexcept;
  bool available() const noexcept {
    return get_activation_factory != nullptr && create_string_reference != nullptr &&
           delete_string != nullptr && get_string_raw_buffer != nullptr;
  }
};

// Owns one HSTRING the runtime handed out (null is the empty string).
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

  HSTRING* put() noexcept {
    reset();
    return &value_;
  }
  // The text as UTF-16; empty for the null string.
  std::wstring ToWide() const;
  void reset() noexcept;

 private:
  HSTRING value_ = nullptr;
};

// RoGetActivationFactory for `class_name`, asked for `iid`.
HRESULT GetActivationFactory(const wchar_t* class_name, REFIID iid, void** factory) noexcept;

}  // namespace glimrascan
