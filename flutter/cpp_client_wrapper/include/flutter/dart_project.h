#ifndef FLUTTER_WRAPPER_DART_PROJECT_H_
#define FLUTTER_WRAPPER_DART_PROJECT_H_

#include <string>
#include <utility>
#include <vector>

namespace flutter {

enum class GpuPreference {
  NoPreference,
  LowPowerPreference,
  HighPerformancePreference,
};

enum class UIThreadPolicy {
  Default,
  RunOnPlatformThread,
  RunOnSeparateThread,
};

// Where the compiled Dart program and its assets are, and how to start it.
// Paths are absolute or relative to the executable's folder and are handed
// to the engine as given.
class DartProject {
 public:
  // The usual layout: path holds "flutter_assets", "icudtl.dat" and "app.so".
  explicit DartProject(const std::wstring& path)
      : DartProject(path + L"\\flutter_assets", path + L"\\icudtl.dat", path + L"\\app.so") {}

  explicit DartProject(const std::wstring& assets_path, const std::wstring& icu_data_path,
                       const std::wstring& aot_library_path)
      : assets_path_(assets_path),
        icu_data_path_(icu_data_path),
        aot_library_path_(aot_library_path) {}

  ~DartProject() = default;

  // Empty leaves the entry point unchanged; unset means "main".
  void set_dart_entrypoint(const std::string& entrypoint) {
    if (!entrypoint.empty()) dart_entrypoint_ = entrypoint;
  }
  const std::string& dart_entrypoint() const { return dart_entrypoint_; }

  // The arguments handed to the Dart entry point, in order.
  void set_dart_entrypoint_arguments(std::vector<std::string> arguments) {
    dart_entrypoint_arguments_ = std::move(arguments);
  }
  const std::vector<std::string>& dart_entrypoint_arguments() const {
    return dart_entrypoint_arguments_;
  }

  void set_gpu_preference(GpuPreference gpu_preference) { gpu_preference_ = gpu_preference; }
  GpuPreference gpu_preference() const { return gpu_preference_; }

  void set_ui_thread_policy(UIThreadPolicy policy) { ui_thread_policy_ = policy; }
  UIThreadPolicy ui_thread_policy() const { return ui_thread_policy_; }

 private:
  friend class FlutterEngine;
  friend class FlutterViewController;
  friend class DartProjectTest;

  const std::wstring& assets_path() const { return assets_path_; }
  const std::wstring& icu_data_path() const { return icu_data_path_; }
  const std::wstring& aot_library_path() const { return aot_library_path_; }

  std::wstring assets_path_;
  std::wstring icu_data_path_;
  std::wstring aot_library_path_;
  std::string dart_entrypoint_;
  std::vector<std::string> dart_entrypoint_arguments_;
  GpuPreference gpu_preference_ = GpuPreference::NoPreference;
  UIThreadPolicy ui_thread_policy_ = UIThreadPolicy::Default;
};

// The host's name for its project settings.
using DartProjectSettings = DartProject;

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_DART_PROJECT_H_
