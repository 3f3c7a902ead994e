#include "later_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <winutil/unique_resource.h>

#include "hand_off_record.h"
#include "window_class.h"

namespace {

// Windows of the host's class, as a running copy would have, made in this
// process so that nothing else is enumerated.
class HostClassWindows : public ::testing::Test {
 protected:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
      const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      received_id_ = record->dwData;
      received_bytes_ = record->cbData;
      received_.assign(static_cast<const wchar_t*>(record->lpData),
                       record->cbData / sizeof(wchar_t));
      read_back_ = std::wstring(ReadHandOffText(record).value_or(L"<no hand-off>"));
      return answer_;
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
    read_back_.clear();
    answer_ = TRUE;
  }

  void TearDown() override {
    for (HWND window : windows_) ::DestroyWindow(window);
    ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
  }

  HWND Make(const wchar_t* class_name, const std::wstring& title) {
    HWND window = ::CreateWindowExW(0, class_name, title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                    100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    windows_.push_back(window);
    return window;
  }

  static inline ULONG_PTR received_id_ = 0;
  static inline DWORD received_bytes_ = 0;
  static inline std::wstring received_;
  // What the running copy's reader makes of the record.
  static inline std::wstring read_back_;
  // What the window answers a hand-off.
  static inline LRESULT answer_ = TRUE;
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
    SCOPED_TRACE(std::string(c.title.begin(), c.title.end()).substr(0, 40));
    HWND window = Make(kWindowClassName, c.title);
    ASSERT_NE(window, nullptr);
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

TEST_F(HostClassWindows, HandsOffTheTailWithItsNulUnitAndTheReaderGetsItBack) {
  HWND window = Make(kWindowClassName, L"tessary");
  const wchar_t tail[] = L"--file \"a b.txt\" \u00e9";
  EXPECT_TRUE(SendHandOffRecord(window, tail, 5000));
  EXPECT_EQ(received_id_, 1124u);
  EXPECT_EQ(received_bytes_, sizeof(tail));
  EXPECT_EQ(received_, std::wstring(tail, sizeof(tail) / sizeof(wchar_t)));
  EXPECT_EQ(read_back_, tail);
}

TEST_F(HostClassWindows, AHandOffCountsAsTakenOnlyWhenTheRunningCopyAnswersSo) {
  HWND window = Make(kWindowClassName, L"tessary");
  answer_ = FALSE;
  EXPECT_FALSE(SendHandOffRecord(window, L"--file a.txt", 5000));
  EXPECT_EQ(read_back_, L"--file a.txt");
  ::DestroyWindow(window);
  EXPECT_FALSE(SendHandOffRecord(window, L"--file a.txt", 5000));
}

// A window whose thread does not read its messages for a while, as a running
// copy busy with long work on its platform thread.
TEST(SendHandOffRecord, WaitsForABusyThreadPastTheOldFiveSecondsAndGivesUpAtItsTime) {
  struct Busy {
    HANDLE created;
    HANDLE go;
    HWND window;
  };
  winutil::UniqueHandle created(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  winutil::UniqueHandle go(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Busy busy{created.get(), go.get(), nullptr};
  std::thread owner([&busy] {
    // A plain class: the copy-data answer of DefWindowProc is 0, so this
    // window answers a hand-off with TRUE itself.
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      return m == WM_COPYDATA ? TRUE : ::DefWindowProcW(w, m, wp, lp);
    };
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"HandOffBusyTarget";
    ::RegisterClassW(&window_class);
    busy.window = ::CreateWindowExW(0, window_class.lpszClassName, L"busy", 0, 0, 0, 10, 10,
                                    nullptr, nullptr, window_class.hInstance, nullptr);
    ::SetEvent(busy.created);
    // Busy: no message is read until told to go on.
    ::WaitForSingleObject(busy.go, INFINITE);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    ::DestroyWindow(busy.window);
    ::UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
  });
  ::WaitForSingleObject(created.get(), INFINITE);
  ASSERT_NE(busy.window, nullptr);

  ULONGLONG start = ::GetTickCount64();
  EXPECT_FALSE(SendHandOffRecord(busy.window, L"late", 300));
  EXPECT_GE(::GetTickCount64() - start, 250u);

  // Freed after 6 s: a hand-off that waits longer is taken.
  std::thread release([&go] {
    ::Sleep(6000);
    ::SetEvent(go.get());
  });
  start = ::GetTickCount64();
  EXPECT_TRUE(SendHandOffRecord(busy.window, L"patient", 60000));
  EXPECT_GE(::GetTickCount64() - start, 5500u);
  release.join();
  owner.join();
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
