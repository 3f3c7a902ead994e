// The frame kit's table that the host exports as `bitsdojo_window_api`, as
// the Dart program reaches it. A host without the kit has no such export;
// then every call here does nothing and answers false.
#pragma once

#include <bitsdojo_window/bitsdojo_window_api.h>
#include <windows.h>

namespace dart_app {

class FrameKit {
 public:
  // Looks the table up in the host executable.
  FrameKit();

  bool present() const { return api_ != nullptr; }
  // Permission to show, then a show request.
  bool AllowAndShowWindow() const;
  // Closes the host window as its own close button would.
  bool CloseWindow() const;

 private:
  const BitsdojoWindowApi* api_ = nullptr;
};

}  // namespace dart_app
