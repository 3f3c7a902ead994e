/*
 * Wraps the desktop engine's C interface: the constructor creates the engine from the project's
 * settings, Run starts it, and the other calls forward to it. If creation fails, engine_ stays
 * null and calls fall back to a default result or do nothing. The wrapper destroys the engine
 * unless RelinquishEngine has passed that duty on, in which case the new owner calls ForgetEngine
 * before the engine goes.
 */
#include "flutter/flutter_engine.h"

#include <cstdio>
#include <vector>

#include <winutil/c_boundary.h>

#include "binary_messenger_impl.h"

namespace flutter {

FlutterEngine::FlutterEngine(const DartProject& project) {
  FlutterDesktopEngineProperties properties = {};
  // These pointers borrow the project's own strings, which the getters return by reference, so
  // they stay valid through the create call.
  properties.assets_path = project.assets_path().c_str();
  properties.icu_data_path = project.icu_data_path().c_str();
  properties.aot_library_path = project.aot_library_path().c_str();
  // Empty means "main" to the engine.
  properties.dart_entrypoint = project.dart_entrypoint().c_str();

  // The engine copies the arguments during creation.
  const std::vector<std::string>& arguments = project.dart_entrypoint_arguments();
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  properties.dart_entrypoint_argc = static_cast<int>(argv.size());
  properties.dart_entrypoint_argv = argv.empty() ? nullptr : argv.data();

  // The enums are converted by number, so their enumerators must keep the same values as the C
  // ones.
  properties.gpu_preference = static_cast<FlutterDesktopGpuPreference>(project.gpu_preference());
  properties.ui_thread_policy =
      static_cast<FlutterDesktopUIThreadPolicy>(project.ui_thread_policy());

  engine_ = FlutterDesktopEngineCreate(&properties);
  if (engine_) {
    messenger_ = std::make_unique<BinaryMessengerImpl>(FlutterDesktopEngineGetMessenger(engine_));
  }
}

FlutterEngine::~FlutterEngine() { ShutDown(); }

bool FlutterEngine::Run() { return Run(nullptr); }

bool FlutterEngine::Run(const char* entry_point) {
  if (!engine_) return false;
  // A repeated call succeeds without starting anything, and its entry_point is ignored. After a
  // failed start running_ stays false, so Run can be tried again.
  if (running_) return true;
  running_ = FlutterDesktopEngineRun(engine_, entry_point);
  return running_;
}

void FlutterEngine::ShutDown() {
  if (engine_ && owns_engine_) {
    // Handlers unregister while the engine still exists.
    messenger_.reset();
    FlutterDesktopEngineDestroy(engine_);
  }
  engine_ = nullptr;
  running_ = false;
}

std::chrono::nanoseconds FlutterEngine::ProcessMessages() {
  // No engine means no pending work, hence the longest possible wait. Adding this value to a time
  // point would overflow.
  if (!engine_) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(FlutterDesktopEngineProcessMessages(engine_));
}

void FlutterEngine::ReloadSystemFonts() {
  if (engine_) FlutterDesktopEngineReloadSystemFonts(engine_);
}

FlutterDesktopPluginRegistrarRef FlutterEngine::GetRegistrarForPlugin(
    const std::string& plugin_name) {
  if (!engine_ || !running_) {
    std::fprintf(stderr,
                 "Cannot get plugin registrar on an engine that isn't running; call Run first.\n");
    std::fflush(stderr);
    return nullptr;
  }
  return FlutterDesktopEngineGetPluginRegistrar(engine_, plugin_name.c_str());
}

void FlutterEngine::SetNextFrameCallback(std::function<void()> callback) {
  if (!engine_) return;
  // Stored before registration so that it is in place when the engine calls back. Setting another
  // before the frame replaces this one.
  next_frame_callback_ = std::move(callback);
  FlutterDesktopEngineSetNextFrameCallback(engine_, OnNextFrame, this);
}

void FlutterEngine::OnNextFrame(void* user_data) noexcept {
  winutil::Guarded("next frame callback", [user_data] {
    auto* self = static_cast<FlutterEngine*>(user_data);
    // Once only; the callback may set a new one.
    std::function<void()> callback = std::move(self->next_frame_callback_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. Doing this
    // after the call would erase a callback set from inside it.
    self->next_frame_callback_ = nullptr;
    if (callback) callback();
  });
}

std::optional<LRESULT> FlutterEngine::ProcessExternalWindowMessage(HWND hwnd, UINT message,
                                                                   WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (engine_ && FlutterDesktopEngineProcessExternalWindowMessage(engine_, hwnd, message, wparam,
                                                                  lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

FlutterDesktopEngineRef FlutterEngine::RelinquishEngine() {
  // The pointer is kept, so this object can still use the engine, but ShutDown will no longer
  // destroy it.
  owns_engine_ = false;
  return engine_;
}

void FlutterEngine::ForgetEngine() {
  // Destroying the messenger unregisters its handlers through the engine, so this must run before
  // the engine is destroyed.
  messenger_.reset();
  engine_ = nullptr;
  running_ = false;
}

}  // namespace flutter
