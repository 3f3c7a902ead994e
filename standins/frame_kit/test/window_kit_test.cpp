/*
 * Drives the kit through real windows of the two class names it watches for, created on the test's
 * own thread. The fixture configures the kit first, because the hook must be in place before a
 * window is created. Tests then send or post messages and compare window rectangles, visibility
 * and hit-test codes. The kit's state is shared by the whole process, so every fixture test has to
 * leave no window behind for the next one.
 */
#include "window_kit.h"

#include <gtest/gtest.h>

#include <bitsdojo_window/bitsdojo_window_api.h>
#include <bitsdojo_window/bitsdojo_window_plugin.h>

namespace {

// Stands in for the host: a window of the host's class that applies the
// suggested rectangle on a DPI change, as the host does.
LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The kit's procedure calls this one first and then refits the view, so the new size must be
  // applied before this returns.
  if (message == WM_DPICHANGED) {
    const auto* r = reinterpret_cast<const RECT*>(lparam);
    ::SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

class FrameKit : public ::testing::Test {
 protected:
  void SetUp() override {
    // Repeating this for each test is fine: the hook is installed once and later calls only store
    // the flags.
    ASSERT_EQ(bitsdojo_window_configure(BDW_CUSTOM_FRAME | BDW_HIDE_ON_STARTUP), 1);
    // The permission outlives a test, so one that allowed showing would otherwise affect the next.
    frame_kit::SetCanBeShown(false);
    for (auto [name, procedure] : {std::pair{frame_kit::kAppWindowClass, &HostProcedure},
                                   std::pair{frame_kit::kViewWindowClass, &::DefWindowProcW}}) {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = procedure;
      window_class.hInstance = ::GetModuleHandleW(nullptr);
      // Later tests register the same names again. Those calls fail and the first registration
      // stays in use, so the result is not checked.
      window_class.lpszClassName = name;
      ::RegisterClassW(&window_class);
    }
  }
  void TearDown() override {
    // The view goes first: destroying the parent would destroy its child too and leave view_
    // stale.
    if (view_ != nullptr) ::DestroyWindow(view_);
    if (app_ != nullptr) ::DestroyWindow(app_);
  }

  // A non-null parameter makes the hook take the window over; null leaves it with its own
  // procedure.
  HWND MakeApp(void* parameter, int width = 1200, int height = 700) {
    app_ =
        ::CreateWindowExW(0, frame_kit::kAppWindowClass, L"tessary", WS_OVERLAPPEDWINDOW, 10, 10,
                          width, height, nullptr, nullptr, ::GetModuleHandleW(nullptr), parameter);
    return app_;
  }
  HWND MakeView(HWND parent) {
    // The size of 50 by 50 differs from any client area used here, so a refit is visible in the
    // result.
    view_ = ::CreateWindowExW(0, frame_kit::kViewWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 50,
                              50, parent, nullptr, ::GetModuleHandleW(nullptr), &marker_);
    return view_;
  }

  // Only its address matters, as a non-null creation parameter.
  int marker_ = 0;
  HWND app_ = nullptr;
  HWND view_ = nullptr;
};

TEST_F(FrameKit, TakesOverTheHostWindowCreatedWithAParameter) {
  HWND app = MakeApp(&marker_);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(frame_kit::AppWindow(), app);
  RECT frame, client;
  ::GetWindowRect(app, &frame);
  ::GetClientRect(app, &client);
  // Custom frame: all of the window is client area.
  EXPECT_EQ(client.right, frame.right - frame.left);
  EXPECT_EQ(client.bottom, frame.bottom - frame.top);
  EXPECT_EQ(frame.right - frame.left, 1200);
}

TEST_F(FrameKit, LeavesAWindowWithoutParameterAlone) {
  HWND app = MakeApp(nullptr);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(frame_kit::AppWindow(), nullptr);
  RECT frame, client;
  ::GetWindowRect(app, &frame);
  ::GetClientRect(app, &client);
  // The standard frame still takes its caption and borders out of the client area.
  EXPECT_LT(client.bottom, frame.bottom - frame.top);
}

TEST_F(FrameKit, CentresTheHostOnTheWorkAreaUnderThePointer) {
  HWND app = MakeApp(&marker_, 800, 600);
  // The pointer is read after the window was placed, so the expected values hold only if it stayed
  // on the same monitor in between.
  POINT cursor;
  ::GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  RECT frame;
  ::GetWindowRect(app, &frame);
  EXPECT_EQ(frame.left, work.left + (work.right - work.left - 800) / 2);
  EXPECT_EQ(frame.top, work.top + (work.bottom - work.top - 600) / 2);
  EXPECT_EQ(frame.right - frame.left, 800);
}

TEST_F(FrameKit, ShowRequestsHaveNoEffectUntilShowingIsAllowed) {
  HWND app = MakeApp(&marker_);
  // Each of these commands would normally make a hidden window visible. The kit removes the show
  // flag while the position change is still pending.
  for (int command : {SW_SHOWNORMAL, SW_SHOW, SW_RESTORE, SW_SHOWNA}) {
    ::ShowWindow(app, command);
    EXPECT_FALSE(::IsWindowVisible(app)) << "show command " << command;
  }
  EXPECT_FALSE(frame_kit::CanBeShown());
  bitsdojo_window_api.set_window_can_be_shown(true);
  EXPECT_TRUE(bitsdojo_window_api.window_can_be_shown());
  bitsdojo_window_api.show_window();
  EXPECT_TRUE(::IsWindowVisible(app));
}

TEST_F(FrameKit, RefitsTheViewOnCreationAndAfterADpiChange) {
  HWND app = MakeApp(&marker_);
  HWND view = MakeView(app);
  RECT placed;
  ::GetWindowRect(view, &placed);
  EXPECT_EQ(placed.right - placed.left, 1200);
  EXPECT_EQ(placed.bottom - placed.top, 700);

  // 120 DPI is 1.25 times 96, so 1200 by 700 becomes 1500 by 875.
  RECT suggested{0, 0, 1500, 875};
  ::SendMessageW(app, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
  ::GetWindowRect(view, &placed);
  EXPECT_EQ(placed.right - placed.left, 1500);
  EXPECT_EQ(placed.bottom - placed.top, 875);
}

TEST_F(FrameKit, PressesInTheResizeBandPassThroughTheView) {
  HWND app = MakeApp(&marker_);
  HWND view = MakeView(app);
  RECT frame;
  ::GetWindowRect(app, &frame);
  // Two pixels in lies within the 8-pixel band at 96 DPI, while 300 down is far from the top and
  // bottom bands, so the code is an edge and not a corner.
  const LPARAM left_edge = MAKELPARAM(frame.left + 2, frame.top + 300);
  const LPARAM middle = MAKELPARAM(frame.left + 600, frame.top + 300);
  // HTTRANSPARENT makes the system ask the window beneath on the same thread, here the host, which
  // answers HTLEFT.
  EXPECT_EQ(::SendMessageW(view, WM_NCHITTEST, 0, left_edge), HTTRANSPARENT);
  EXPECT_EQ(::SendMessageW(view, WM_NCHITTEST, 0, middle), HTCLIENT);
  EXPECT_EQ(::SendMessageW(app, WM_NCHITTEST, 0, left_edge), HTLEFT);
  EXPECT_EQ(::SendMessageW(app, WM_NCHITTEST, 0, middle), HTCLIENT);
}

TEST_F(FrameKit, CloseWindowClosesAsTheCloseButtonWould) {
  HWND app = MakeApp(&marker_);
  bitsdojo_window_api.close_window();
  // Posted: the window is still there until the messages are handled.
  EXPECT_TRUE(::IsWindow(app));
  // Handling the posted SC_CLOSE leads through WM_CLOSE to destruction, where WM_NCDESTROY clears
  // the kit's handle.
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  EXPECT_FALSE(::IsWindow(app));
  EXPECT_EQ(frame_kit::AppWindow(), nullptr);
  // The window is already gone, so TearDown must not destroy it again.
  app_ = nullptr;
}

TEST_F(FrameKit, NoDragWithoutAHeldButton) {
  // With a host window present, the refusal comes from the button check. It relies on nobody
  // holding the primary button during the run.
  MakeApp(&marker_);
  EXPECT_FALSE(bitsdojo_window_api.drag_app_window());
}

TEST(FrameKitTable, IsExportedByTheExecutable) {
  const auto* table = reinterpret_cast<const BitsdojoWindowApi*>(
      ::GetProcAddress(::GetModuleHandleW(nullptr), "bitsdojo_window_api"));
  // Equal addresses show that the exported name leads to the very table linked into this
  // executable.
  ASSERT_EQ(table, &bitsdojo_window_api);
  EXPECT_EQ(table->struct_size, sizeof(BitsdojoWindowApi));
  EXPECT_EQ(table->get_app_window(), nullptr);
}

}  // namespace
