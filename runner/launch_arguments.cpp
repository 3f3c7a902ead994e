#include "launch_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <winutil/unique_resource.h>
#include <winutil/utf8.h>

namespace {

bool IsBlank(wchar_t unit) { return unit == L' ' || unit == L'\t'; }

}  // namespace

std::vector<std::string> LaunchArgumentsUtf8() {
  std::vector<std::string> arguments;
  int count = 0;
  winutil::UniqueLocal<wchar_t*> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!argv) return arguments;
  // The first is the program path, which the Dart program never sees.
  for (int i = 1; i < count; ++i) arguments.push_back(winutil::Utf16ToUtf8Strict(argv.get()[i]));
  return arguments;
}

const wchar_t* CommandLineTail(const wchar_t* command_line) {
  if (command_line == nullptr) return L"";
  const wchar_t* at = command_line;
  // The C runtime's own scan differs: it reads a quoted name on to the next
  // blank and skips control characters too, so a later copy would forward
  // less than the first copy sees.
  if (*at == L'"') {
    ++at;
    while (*at != L'\0' && *at != L'"') ++at;
    if (*at == L'"') ++at;
  } else {
    while (*at != L'\0' && !IsBlank(*at)) ++at;
  }
  while (IsBlank(*at)) ++at;
  return at;
}
