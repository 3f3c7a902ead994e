// The host's top-level window: runs the Dart program in the engine's view and
// relays command lines that later launches hand over.
#pragma once

#include <flutter/flutter_view_controller.h>

#include <memory>
#include <string>

#include "dart_project_settings.h"
#include "win32_window.h"

// The channel and method on which a later launch's command line reaches the
// Dart program.
inline constexpr char kLaunchArgumentsChannel[] = "channel/tech.corvanta.tessary";
inline constexpr char kNewArgumentsMethod[] = "onNewArgs";

class FlutterWindow : public Win32Window {
 public:
  // Keeps its own copy of `project`.
  explicit FlutterWindow(const DartProjectSettings& project);
  ~FlutterWindow() override;

 protected:
  // May throw (out of memory while relaying a hand-off, say): the window
  // procedure answers the message 0 then.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnWindowCreated() override;
  void OnWindowDestroying() override;

 private:
  // Invokes "onNewArgs" with `arguments`, without awaiting a reply; false
  // when there is no engine to take it.
  bool RelayNewArguments(const std::string& arguments);

  DartProjectSettings project_;
  std::unique_ptr<flutter::FlutterViewController> view_controller_;
};
