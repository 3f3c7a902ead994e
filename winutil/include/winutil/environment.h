// Reads the process's environment variables, the one way every module does.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace winutil {

// The value of the variable `name`, or none when it is not set; a variable
// set to the empty text gives "". Read from the process's environment block,
// which SetEnvironmentVariableW and the C runtime's _wputenv both change.
inline std::optional<std::wstring> ReadEnvironmentVariable(const wchar_t* name) {
  DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  // Another thread may change the value between the calls: try again with
  // the size it has grown to.
  while (size != 0) {
    std::wstring value(size, L'\0');
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    if (length < size) {
      if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      value.resize(length);
      return value;
    }
    size = length;
  }
  return std::nullopt;
}

}  // namespace winutil
