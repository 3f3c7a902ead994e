// What the window-manager stand-in claims among the host window's messages,
// so that a test can see a plug-in's window-proc delegate answer a message
// before the host's own handling does.
#pragma once

#include <windows.h>

namespace published_plugins {

// Registered with RegisterWindowMessageW; any process gets the same id.
inline constexpr wchar_t kWindowManagerProbeMessage[] = L"standin/WindowManagerPlugin";
// The stand-in answers that message with this result (the default handling
// would answer 0).
inline constexpr LRESULT kWindowManagerProbeReply = 0x574D50;

}  // namespace published_plugins
