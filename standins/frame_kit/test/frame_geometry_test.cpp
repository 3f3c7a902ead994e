/*
 * Checks the frame arithmetic on literal rectangles and sizes, so no window or monitor is needed.
 * Each table row pairs an input with the expected result, and the rows concentrate on the pixels
 * where an answer changes.
 */
#include "frame_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameHitTest, EdgesAndCornersOfTheResizeBandElseClient) {
  // The window is 400 by 200 pixels, and its right and bottom edges are exclusive, so 499 and 399
  // are the last coordinates inside it.
  const RECT window{100, 200, 500, 400};
  const struct {
    POINT point;
    LRESULT code;
  } cases[] = {
      {{100, 200}, HTTOPLEFT},
      {{300, 200}, HTTOP},
      {{499, 200}, HTTOPRIGHT},
      {{100, 300}, HTLEFT},
      {{300, 300}, HTCLIENT},
      {{499, 300}, HTRIGHT},
      {{100, 399}, HTBOTTOMLEFT},
      {{300, 399}, HTBOTTOM},
      {{499, 399}, HTBOTTOMRIGHT},
      // The band's inner limits.
      {{107, 300}, HTLEFT},
      {{108, 300}, HTCLIENT},
      {{492, 300}, HTRIGHT},
      {{491, 300}, HTCLIENT},
      {{300, 207}, HTTOP},
      {{300, 208}, HTCLIENT},
      // Outside the window.
      {{99, 300}, HTCLIENT},
      {{500, 300}, HTCLIENT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_kit::FrameHitTest(c.point, window, 8), c.code) << c.point.x << "," << c.point.y;
  }
}

TEST(ResizeBorderForDpi, ScalesTheLogicalBand) {
  EXPECT_EQ(frame_kit::ResizeBorderForDpi(96), 8);
  // 8 * 120 / 96 = 10.
  EXPECT_EQ(frame_kit::ResizeBorderForDpi(120), 10);
  EXPECT_EQ(frame_kit::ResizeBorderForDpi(144), 12);
}

TEST(CentredOrigin, CentresOnTheWorkAreaKeepingTheSize) {
  // For the monitor at the left, x is -1920 + (1920 - 800) / 2 = -1360 and y is (1040 - 600) / 2 =
  // 220.
  const struct {
    RECT work;
    SIZE size;
    POINT origin;
  } cases[] = {
      {{0, 0, 3840, 2160}, {1920, 1080}, {960, 540}},
      {{0, 0, 3840, 2120}, {2400, 1350}, {720, 385}},
      // A monitor left of the primary one.
      {{-1920, 0, 0, 1040}, {800, 600}, {-1360, 220}},
      // Larger than the work area: overhangs it evenly.
      {{0, 0, 1280, 720}, {1920, 1080}, {-320, -180}},
  };
  for (const auto& c : cases) {
    const POINT origin = frame_kit::CentredOrigin(c.work, c.size);
    EXPECT_EQ(origin.x, c.origin.x);
    EXPECT_EQ(origin.y, c.origin.y);
  }
}

}  // namespace
