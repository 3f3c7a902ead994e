// The custom frame's arithmetic, kept apart from the window plumbing so it
// can be checked as plain data.
#pragma once

#include <windows.h>

namespace frame_kit {

// Width of the resize band along each edge, in pixels at 96 DPI.
constexpr int kResizeBorderLogical = 8;

// The resize band in physical pixels for a window at `dpi`.
int ResizeBorderForDpi(UINT dpi);

// The hit-test code for a screen point over a window whose screen rectangle
// is `window`: a corner or edge code inside the resize band, else HTCLIENT.
// Points outside the window also give HTCLIENT; the system never asks for
// them.
LRESULT FrameHitTest(POINT point, const RECT& window, int border);

// The top-left corner that centres a window of `size` on `work`.
POINT CentredOrigin(const RECT& work, SIZE size);

}  // namespace frame_kit
