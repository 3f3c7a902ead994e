#ifndef FLUTTER_WRAPPER_FLUTTER_ENGINE_H_
#define FLUTTER_WRAPPER_FLUTTER_ENGINE_H_

#include <flutter_windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "binary_messenger.h"
#include "dart_project.h"
#include "plugin_registry.h"

namespace flutter {

// An engine running one Dart project.
class FlutterEngine : public PluginRegistry {
 public:
  explicit FlutterEngine(const DartProject& project);
  ~FlutterEngine() override;

  // Runs the project's entry point, else "main". False when the engine does
  // not start.
  bool Run();
  // Runs entry_point (a top-level function beside "main").
  bool Run(const char* entry_point);

  void ShutDown();

  // Delay until the engine's next scheduled event.
  std::chrono::nanoseconds ProcessMessages();

  // Call on WM_FONTCHANGE.
  void ReloadSystemFonts();

  // Null, after one line on standard error, when the engine is not running.
  FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(const std::string& plugin_name) override;

  // Valid for the engine's lifetime; null if the engine could not be made.
  BinaryMessenger* messenger() { return messenger_.get(); }

  // Runs callback once on the platform thread after the next frame. Call on
  // the platform thread.
  void SetNextFrameCallback(std::function<void()> callback);

  // A value: the message was consumed and the window procedure returns it.
  std::optional<LRESULT> ProcessExternalWindowMessage(HWND hwnd, UINT message, WPARAM wparam,
                                                      LPARAM lparam);

 private:
  friend class FlutterViewController;

  // Hands the C engine to a view controller, which owns it from then on; this
  // object keeps using it without owning it.
  FlutterDesktopEngineRef RelinquishEngine();
  // The view controller started the engine.
  void MarkRunning() { running_ = true; }
  // The view controller ended the engine.
  void ForgetEngine();

  // Called through the C API: nothing may unwind into the engine.
  static void OnNextFrame(void* user_data) noexcept;

  FlutterDesktopEngineRef engine_ = nullptr;
  bool owns_engine_ = true;
  bool running_ = false;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::function<void()> next_frame_callback_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_FLUTTER_ENGINE_H_
