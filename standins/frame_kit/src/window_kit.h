// The kit's hold on the host window and the engine's view window: the
// creation hook that finds them, the procedures that see their messages
// first, and the operations the exported table offers the Dart program.
#pragma once

#include <windows.h>

namespace frame_kit {

// Class names of the two windows the kit takes over.
inline constexpr wchar_t kAppWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
inline constexpr wchar_t kViewWindowClass[] = L"FLUTTERVIEW";

// Stores the BDW_* options and installs the creation hook on the calling
// thread (once). Answers whether the hook is in place.
bool Configure(unsigned int flags);

HWND AppWindow();
void SetCanBeShown(bool can_be_shown);
bool CanBeShown();
void ShowAppWindow();
void CloseAppWindow();
// Starts a drag of the host window by the mouse; false when there is no
// host window or the primary button is not held.
bool DragAppWindow();

}  // namespace frame_kit
