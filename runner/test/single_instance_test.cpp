/*
 * Checks the steps of a later launch against windows made by the test itself: recognising the
 * host's window, sending it the tail and restoring it when minimised. The fixture registers the
 * host's window class with its own procedure, which copies each WM_COPYDATA record into static
 * members for the test to compare. The window-matching callback is called directly, one window at
 * a time, without an enumeration.
 */
#include "single_instance.h"

#include <gtest/gtest.h>

#include <string>

#include "hand_off.h"
#include "window_class.h"

namespace {

// Windows of the host's class, as a running copy would have, made in this
// process so that nothing else is enumerated.
class HostClassWindows : public ::testing::Test {
 protected:
  // A window procedure gets no fixture object, so it reports through static members. The text must
  // be copied here, since the sender's data need not stay valid after the return.
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
      const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      received_id_ = record->dwData;
      received_bytes_ = record->cbData;
      // The length comes from the byte count, so a NUL that was sent is kept in received_.
      received_.assign(static_cast<const wchar_t*>(record->lpData),
                       record->cbData / sizeof(wchar_t));
      return TRUE;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClassName;
    ::RegisterClassW(&window_class);
    received_.clear();
  }

  // The order matters: unregistering the class fails while a window of it still exists.
  void TearDown() override {
    for (HWND window : windows_) ::DestroyWindow(window);
    ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
  }

  // Without WS_VISIBLE the window starts hidden. Its handle is remembered for TearDown, so tests
  // need not destroy it.
  HWND Make(const wchar_t* class_name, const std::wstring& title) {
    HWND window = ::CreateWindowExW(0, class_name, title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                    100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    windows_.push_back(window);
    return window;
  }

  static inline ULONG_PTR received_id_ = 0;
  static inline DWORD received_bytes_ = 0;
  static inline std::wstring received_;
  std::vector<HWND> windows_;
};

TEST_F(HostClassWindows, MatchesTheHostClassWithTheWordInAnyLetterCase) {
  const struct {
    std::wstring title;
    bool found;
  } cases[] = {
      {L"tessary", true},
      {L"Tessary", true},
      {L"Notes \u2014 TESSARY", true},
      {L"tEsSaRy 2", true},
      {L"tess ary", false},
      {L"", false},
      // Only the first 255 units of a title are read.
      {std::wstring(250, L'x') + L"tessary", false},
      {std::wstring(248, L'x') + L"tessary", true},
  };
  for (const auto& c : cases) {
    // Just a label for failures: cut to 40 characters, both long titles look the same.
    SCOPED_TRACE(std::string(c.title.begin(), c.title.end()).substr(0, 40));
    HWND window = Make(kWindowClassName, c.title);
    ASSERT_NE(window, nullptr);
    // Starts null so that a title that does not match can be seen to leave the slot alone.
    HWND slot = nullptr;
    const BOOL go_on = MatchRunningWindow(window, reinterpret_cast<LPARAM>(&slot));
    EXPECT_EQ(slot, c.found ? window : nullptr);
    // A match ends the enumeration.
    EXPECT_EQ(go_on, c.found ? FALSE : TRUE);
  }
}

TEST_F(HostClassWindows, SkipsOtherClassesWhateverTheTitle) {
  HWND button = Make(L"BUTTON", L"tessary");
  ASSERT_NE(button, nullptr);
  HWND slot = nullptr;
  EXPECT_EQ(MatchRunningWindow(button, reinterpret_cast<LPARAM>(&slot)), TRUE);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(HostClassWindows, HandsOffTheTailWithItsNulUnit) {
  HWND window = Make(kWindowClassName, L"tessary");
  const wchar_t tail[] = L"--file \"a b.txt\" \u00e9";
  HandOffCommandLine(window, tail);
  EXPECT_EQ(received_id_, 1124u);
  EXPECT_EQ(received_bytes_, sizeof(tail));
  // The explicit length makes the expected string include the NUL, 19 units in all; built from the
  // pointer alone it would have 18 and differ.
  EXPECT_EQ(received_, std::wstring(tail, sizeof(tail) / sizeof(wchar_t)));
}

TEST_F(HostClassWindows, BringToFrontRestoresAMinimisedWindow) {
  HWND window = Make(kWindowClassName, L"tessary");
  ::ShowWindow(window, SW_SHOWMINIMIZED);
  ASSERT_TRUE(::IsIconic(window));
  BringToFront(window);
  EXPECT_FALSE(::IsIconic(window));
  EXPECT_TRUE(::IsWindowVisible(window));
}

}  // namespace
