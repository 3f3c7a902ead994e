// Monitor and window DPI from the system (96 = 100 %).
#pragma once

#include <windows.h>

namespace tessary_engine {

// The monitor's effective DPI; 96 when the system cannot tell.
UINT DpiForMonitor(HMONITOR monitor);

// The window's DPI as the system reports it for this process, falling back
// to its monitor's; null gives the primary monitor's.
UINT DpiForWindow(HWND window);

}  // namespace tessary_engine
