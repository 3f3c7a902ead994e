#include "launch_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include <winutil/unique_resource.h>

std::string Utf16ToUtf8Strict(const wchar_t* text) {
  if (text == nullptr) return std::string();
  const int size =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) -
      1;
  if (size <= 0) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                              static_cast<int>(std::wcslen(text)), utf8.data(),
                                              size, nullptr, nullptr);
  if (converted == 0) return std::string();
  return utf8;
}

std::vector<std::string> LaunchArgumentsUtf8() {
  std::vector<std::string> arguments;
  int count = 0;
  winutil::UniqueLocal<wchar_t*> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!argv) return arguments;
  // The first is the program path, which the Dart program never sees.
  for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8Strict(argv.get()[i]));
  return arguments;
}
