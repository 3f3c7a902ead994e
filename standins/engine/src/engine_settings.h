// What the engine keeps of FlutterDesktopEngineProperties: its own copies,
// since the caller's struct only lives until creation returns.
#pragma once

#include <flutter_windows.h>

#include <string>
#include <vector>

namespace tessary_engine {

struct EngineSettings {
  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  std::string entrypoint;  // empty: main
  std::vector<std::string> arguments;

  static EngineSettings From(const FlutterDesktopEngineProperties& properties);
};

// `path` as is when absolute, else relative to the executable's folder.
std::wstring ResolveBesideExecutable(const std::wstring& path);

}  // namespace tessary_engine
