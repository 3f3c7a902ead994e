// The table the executable exports for the Dart program, and the kit's
// configuration entry point.
#include <bitsdojo_window/bitsdojo_window_api.h>
#include <bitsdojo_window/bitsdojo_window_plugin.h>

#include "window_kit.h"

namespace {

HWND TableGetAppWindow() { return frame_kit::AppWindow(); }
void TableSetWindowCanBeShown(bool can_be_shown) { frame_kit::SetCanBeShown(can_be_shown); }
bool TableWindowCanBeShown() { return frame_kit::CanBeShown(); }
void TableShowWindow() { frame_kit::ShowAppWindow(); }
void TableCloseWindow() { frame_kit::CloseAppWindow(); }
bool TableDragAppWindow() { return frame_kit::DragAppWindow(); }

}  // namespace

extern "C" __declspec(dllexport) const BitsdojoWindowApi bitsdojo_window_api = {
    sizeof(BitsdojoWindowApi), &TableGetAppWindow, &TableSetWindowCanBeShown,
    &TableWindowCanBeShown,    &TableShowWindow,   &TableCloseWindow,
    &TableDragAppWindow,
};

int bitsdojo_window_configure(unsigned int flags) { return frame_kit::Configure(flags) ? 1 : 0; }
