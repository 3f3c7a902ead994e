// The table the executable exports for the Dart program, and the kit's
// configuration entry point.
#include <bitsdojo_window/bitsdojo_window_api.h>
#include <bitsdojo_window/bitsdojo_window_plugin.h>

#include <winutil/c_boundary.h>

#include "window_kit.h"

namespace {

// The Dart program calls these: each runs through the C-boundary guard.
HWND TableGetAppWindow() {
  return winutil::Guarded("getAppWindow", HWND{nullptr}, [] { return frame_kit::AppWindow(); });
}
void TableSetWindowCanBeShown(bool can_be_shown) {
  // Allowing showing doesn't itself make the window visible. It only stops the window procedure
  // from stripping show requests, so a show call has to follow it.
  winutil::Guarded("setWindowCanBeShown", [=] { frame_kit::SetCanBeShown(can_be_shown); });
}
bool TableWindowCanBeShown() {
  return winutil::Guarded("windowCanBeShown", false, [] { return frame_kit::CanBeShown(); });
}
void TableShowWindow() {
  winutil::Guarded("showWindow", [] { frame_kit::ShowAppWindow(); });
}
void TableCloseWindow() {
  winutil::Guarded("closeWindow", [] { frame_kit::CloseAppWindow(); });
}
bool TableDragAppWindow() {
  return winutil::Guarded("dragAppWindow", false, [] { return frame_kit::DragAppWindow(); });
}

}  // namespace

// Entries are positional and must keep the field order of BitsdojoWindowApi, with the struct's
// size first. extern "C" gives the const table external linkage and an undecorated name, which
// lookup by name needs.
extern "C" __declspec(dllexport) const BitsdojoWindowApi bitsdojo_window_api = {
    sizeof(BitsdojoWindowApi), &TableGetAppWindow, &TableSetWindowCanBeShown,
    &TableWindowCanBeShown,    &TableShowWindow,   &TableCloseWindow,
    &TableDragAppWindow,
};

int bitsdojo_window_configure(unsigned int flags) {
  // Run this on the thread that will create the host window, before it does so: the hook sees only
  // later creations on that thread. A repeated call replaces the flags and keeps the hook.
  return winutil::Guarded("bitsdojo_window_configure", 0,
                          [flags] { return frame_kit::Configure(flags) ? 1 : 0; });
}
