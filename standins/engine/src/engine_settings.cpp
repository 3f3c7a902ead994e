/*
 * Copies the caller's engine properties into owned strings, turning null pointers into empty ones,
 * and completes relative paths with the executable's folder. From stores paths as given; they are
 * resolved only when ResolveBesideExecutable is called.
 */
#include "engine_settings.h"

namespace tessary_engine {
namespace {

std::wstring CopyOrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

bool IsAbsolute(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return true;  // C:\ or C:
  return !path.empty() && (path[0] == L'\\' || path[0] == L'/');
}

}  // namespace

EngineSettings EngineSettings::From(const FlutterDesktopEngineProperties& properties) {
  EngineSettings settings;
  settings.assets_path = CopyOrEmpty(properties.assets_path);
  settings.icu_data_path = CopyOrEmpty(properties.icu_data_path);
  settings.aot_library_path = CopyOrEmpty(properties.aot_library_path);
  if (properties.dart_entrypoint != nullptr) settings.entrypoint = properties.dart_entrypoint;
  if (properties.dart_entrypoint_argv != nullptr) {
    for (int i = 0; i < properties.dart_entrypoint_argc; ++i) {
      const char* argument = properties.dart_entrypoint_argv[i];
      // A null argument becomes an empty one, so those after it keep their positions.
      settings.arguments.emplace_back(argument != nullptr ? argument : "");
    }
  }
  return settings;
}

std::wstring ResolveBesideExecutable(const std::wstring& path) {
  if (path.empty() || IsAbsolute(path)) return path;
  std::wstring executable(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        ::GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0) return path;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and on.
    if (length < executable.size()) {
      executable.resize(length);
      break;
    }
    executable.resize(executable.size() * 2);
  }
  size_t slash = executable.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return path;
  // The slash is kept: "C:\app\run.exe" and "lib\a.dll" give "C:\app\lib\a.dll".
  return executable.substr(0, slash + 1) + path;
}

}  // namespace tessary_engine
