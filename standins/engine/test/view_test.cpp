// The engine's view window as the host and the frame kit meet it.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "engine.h"
#include "message_pump.h"

namespace tessary_engine {
namespace {

// What a CBT hook saw of each "FLUTTERVIEW" window being created.
struct CreatedViews {
  static int count;
  static void* last_param;
  static int last_width;
  static int last_height;

  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
      wchar_t name[64] = {};
      ::GetClassNameW(reinterpret_cast<HWND>(wparam), name, 64);
      if (std::wstring(name) == L"FLUTTERVIEW") {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
        ++count;
        last_param = create->lpCreateParams;
        last_width = create->cx;
        last_height = create->cy;
      }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }
};
int CreatedViews::count = 0;
void* CreatedViews::last_param = nullptr;
int CreatedViews::last_width = 0;
int CreatedViews::last_height = 0;

TEST(ViewTest, IsAFlutterViewChildWithACreationParameterAtTheControllersSize) {
  CreatedViews::count = 0;
  HHOOK hook = ::SetWindowsHookExW(WH_CBT, &CreatedViews::Hook, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  auto engine = std::make_unique<Engine>(EngineSettings{});
  const bool created = engine->CreateView(321, 203);
  ::UnhookWindowsHookEx(hook);
  ASSERT_TRUE(created);

  // The frame kit tells the view from other children by a non-null
  // creation parameter.
  EXPECT_EQ(CreatedViews::count, 1);
  EXPECT_NE(CreatedViews::last_param, nullptr);
  EXPECT_EQ(CreatedViews::last_width, 321);
  EXPECT_EQ(CreatedViews::last_height, 203);

  HWND view = engine->view()->window();
  EXPECT_TRUE(::GetWindowLongPtrW(view, GWL_STYLE) & WS_CHILD);
  RECT client = {};
  ::GetClientRect(view, &client);
  EXPECT_EQ(client.right - client.left, 321);
  EXPECT_EQ(client.bottom - client.top, 203);
}

// Counts WM_PAINT of a window by taking its window procedure over.
struct PaintCounter {
  static int paints;
  static WNDPROC original;
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) ++paints;
    return ::CallWindowProcW(original, window, message, wparam, lparam);
  }
};
int PaintCounter::paints = 0;
WNDPROC PaintCounter::original = nullptr;

TEST(ViewTest, AScheduledFrameRepaintsAViewOnScreen) {
  auto engine = std::make_unique<Engine>(EngineSettings{});
  ASSERT_TRUE(engine->CreateView(200, 100));
  HWND host = ::CreateWindowExW(0, L"STATIC", L"view test host", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  HWND view = engine->view()->window();
  ::SetParent(view, host);
  ::ShowWindow(host, SW_SHOWNOACTIVATE);
  // The paints of showing it are over once nothing is left to paint.
  ASSERT_TRUE(PumpUntil([&] {
    return !::GetUpdateRect(view, nullptr, FALSE) && !::GetUpdateRect(host, nullptr, FALSE);
  }));
  ASSERT_TRUE(PumpPostedMessages());

  PaintCounter::paints = 0;
  PaintCounter::original = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
      view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintCounter::Procedure)));
  // What FlutterDesktopViewControllerForceRedraw asks for.
  engine->ScheduleFrame();
  EXPECT_TRUE(PumpUntil([] { return PaintCounter::paints > 0; }));

  ::SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintCounter::original));
  engine.reset();
  ::DestroyWindow(host);
}

}  // namespace
}  // namespace tessary_engine
