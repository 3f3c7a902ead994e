/*
 * Computes band widths, hit-test codes and centred positions from plain numbers, with no window
 * handle or shared state.
 */
#include "frame_geometry.h"

namespace frame_kit {

int ResizeBorderForDpi(UINT dpi) { return MulDiv(kResizeBorderLogical, static_cast<int>(dpi), 96); }

LRESULT FrameHitTest(POINT point, const RECT& window, int border) {
  if (!PtInRect(&window, point)) return HTCLIENT;
  const bool left = point.x < window.left + border;
  // The right edge is exclusive: with right 500 and border 8, the band is 492 to 499, eight pixels
  // as on the left.
  const bool right = point.x >= window.right - border;
  const bool top = point.y < window.top + border;
  const bool bottom = point.y >= window.bottom - border;
  // Rows: top band, middle, bottom band; columns: left, middle, right.
  static constexpr LRESULT kCodes[3][3] = {
      {HTTOPLEFT, HTTOP, HTTOPRIGHT},
      {HTLEFT, HTCLIENT, HTRIGHT},
      {HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT},
  };
  // Top and left win if opposite bands overlap in a very small window.
  const int row = top ? 0 : (bottom ? 2 : 1);
  const int column = left ? 0 : (right ? 2 : 1);
  return kCodes[row][column];
}

POINT CentredOrigin(const RECT& work, SIZE size) {
  return POINT{work.left + ((work.right - work.left) - size.cx) / 2,
               work.top + ((work.bottom - work.top) - size.cy) / 2};
}

}  // namespace frame_kit
