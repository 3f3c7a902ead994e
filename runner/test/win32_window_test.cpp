/*
 * Runs real windows on the test's own thread and checks size, focus, destruction, exceptions,
 * class registration and title-bar theme. Messages go in through SendMessageW, which calls the
 * window procedure directly for a window of the same thread, so effects can be checked at once
 * without a message loop. Subclasses override the protected virtuals to record or to throw, and a
 * replaced setter captures the calls meant for the desktop window manager. The window count, the
 * registered class, the setter and the registry value outlive a single test, so the tests depend
 * on these being put back.
 */
#include "win32_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <winutil/scope_exit.h>
#include <winutil/unique_resource.h>

#include "window_class.h"

namespace {

bool ClassRegistered() {
  WNDCLASSW info{};
  return ::GetClassInfoW(::GetModuleHandleW(nullptr), kWindowClassName, &info) != 0;
}

HWND MakeChild(HWND parent) {
  return ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

// PM_REMOVE consumes the quit message, so a second call answers false until another one is posted.
bool QuitPosted() {
  MSG message;
  return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

class WindowBase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(window_.CreateTopLevel(L"tessary", {10, 10}, {640, 480})); }

  Win32Window window_;
};

// Holds on a 96 DPI monitor, where the scale is 96 / 96 = 1 and 640 x 480 logical pixels stay 640
// x 480; at 120 DPI the frame would be 800 x 600.
TEST_F(WindowBase, TakesTheRequestedSizeAt96Dpi) {
  RECT frame;
  ::GetWindowRect(window_.Handle(), &frame);
  EXPECT_EQ(frame.right - frame.left, 640);
  EXPECT_EQ(frame.bottom - frame.top, 480);
  EXPECT_EQ(Win32Window::FromHandle(window_.Handle()), &window_);
}

TEST_F(WindowBase, ContentFillsTheClientAreaButKeepsItsSizeWhenMinimised) {
  HWND child = MakeChild(window_.Handle());
  window_.AttachChildContent(child);
  const RECT client = window_.ClientArea();
  RECT placed;
  ::GetWindowRect(child, &placed);
  EXPECT_EQ(placed.right - placed.left, client.right);
  EXPECT_EQ(placed.bottom - placed.top, client.bottom);

  ::SetWindowPos(child, nullptr, 0, 0, 33, 44, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(window_.Handle(), SW_SHOWMINIMIZED);
  ::SendMessageW(window_.Handle(), WM_SIZE, SIZE_MINIMIZED, 0);
  ::GetWindowRect(child, &placed);
  // 33 x 44 differs from the client size, so a resize by the WM_SIZE handler would show; the empty
  // client area of the minimised window makes the handler skip the move.
  EXPECT_EQ(placed.right - placed.left, 33);
  EXPECT_EQ(placed.bottom - placed.top, 44);

  ::ShowWindow(window_.Handle(), SW_RESTORE);
  ::GetWindowRect(child, &placed);
  EXPECT_EQ(placed.right - placed.left, window_.ClientArea().right);
}

TEST_F(WindowBase, ActivationAndFocusMoveTheFocusToTheContent) {
  HWND child = MakeChild(window_.Handle());
  HWND other = MakeChild(window_.Handle());
  window_.AttachChildContent(child);
  EXPECT_EQ(::GetFocus(), child);
  for (UINT message : {WM_ACTIVATE, WM_SETFOCUS}) {
    ::SetFocus(other);
    // Without this check, a focus that never left the content would let the next expectation pass
    // although the message did nothing.
    ASSERT_EQ(::GetFocus(), other);
    ::SendMessageW(window_.Handle(), message, WA_ACTIVE, 0);
    EXPECT_EQ(::GetFocus(), child) << "message " << message;
  }
}

TEST_F(WindowBase, ADestroyedContentIsNeitherMovedNorFocused) {
  HWND child = MakeChild(window_.Handle());
  window_.AttachChildContent(child);
  ::DestroyWindow(child);
  ::SetFocus(window_.Handle());
  // The window still holds the old content handle; IsWindow keeps both handlers from using it, and
  // each still answers 0.
  EXPECT_EQ(::SendMessageW(window_.Handle(), WM_SETFOCUS, 0, 0), 0);
  EXPECT_EQ(::SendMessageW(window_.Handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 100)), 0);
  EXPECT_EQ(::GetFocus(), window_.Handle());
}

TEST_F(WindowBase, DpiChangeAppliesTheSuggestedRectangleExactly) {
  // 800 x 600 is 640 x 480 times 120 / 96, and the far edges become 31 + 800 = 831 and 47 + 600 =
  // 647. The handler must use the rectangle as it is, without scaling it again.
  RECT suggested{31, 47, 31 + 800, 47 + 600};
  ::SendMessageW(window_.Handle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                 reinterpret_cast<LPARAM>(&suggested));
  RECT frame;
  ::GetWindowRect(window_.Handle(), &frame);
  EXPECT_EQ(frame.left, 31);
  EXPECT_EQ(frame.top, 47);
  EXPECT_EQ(frame.right, 831);
  EXPECT_EQ(frame.bottom, 647);
}

TEST(WindowBaseClose, PostsTheQuitMessageOnlyWhenAsked) {
  for (bool quit : {true, false}) {
    Win32Window window;
    ASSERT_TRUE(window.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
    window.SetQuitWhenClosed(quit);
    QuitPosted();  // Drop any leftover.
    ::DestroyWindow(window.Handle());
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_EQ(QuitPosted(), quit) << "quit_when_closed " << quit;
  }
}

// Notes the messages it handles and, while its window is being destroyed
// from outside, reads that window's title, as a cleanup step might.
class RecordingWindow : public Win32Window {
 public:
  struct Seen {
    HWND window;
    UINT message;
  };
  std::vector<Seen> seen;
  HWND read_title_of = nullptr;
  std::optional<std::wstring> title_while_destroying;

 protected:
  // Records before forwarding, so a message sent while another is being handled lands after it:
  // WM_DESTROY comes first, then the WM_GETTEXT sent from inside its handling.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override {
    seen.push_back({window, message});
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }
  // Also runs at the start of CreateTopLevel, when no handle has been set, hence the null test.
  // GetWindowTextW on a window of this process sends WM_GETTEXT, which re-enters HandleMessage.
  void OnWindowDestroying() override {
    if (read_title_of == nullptr || !::IsWindow(read_title_of)) return;
    wchar_t title[64] = {};
    ::GetWindowTextW(read_title_of, title, 64);
    title_while_destroying = title;
  }
};

TEST(WindowBaseClose, MessagesAfterTheDestroyMessageGetTheirWindowsDefaultHandling) {
  RecordingWindow window;
  ASSERT_TRUE(window.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
  const HWND handle = window.Handle();
  window.read_title_of = handle;
  ::DestroyWindow(handle);

  // WM_GETTEXT came after WM_DESTROY had cleared the handle; its default
  // handling still answered for the window it was sent to.
  EXPECT_EQ(window.title_while_destroying, std::wstring(L"tessary"));
  std::vector<UINT> after_destroy;
  bool destroyed = false;
  for (const auto& seen : window.seen) {
    if (destroyed) {
      EXPECT_EQ(seen.window, handle) << "message " << seen.message;
      after_destroy.push_back(seen.message);
    }
    destroyed = destroyed || seen.message == WM_DESTROY;
  }
  ASSERT_TRUE(destroyed);
  ASSERT_FALSE(after_destroy.empty());
  EXPECT_EQ(after_destroy.front(), static_cast<UINT>(WM_GETTEXT));
  EXPECT_EQ(after_destroy.back(), static_cast<UINT>(WM_NCDESTROY));
  EXPECT_EQ(window.Handle(), nullptr);
}

// Throws out of its handling of one message, and of its clean-up when asked.
class ThrowingWindow : public Win32Window {
 public:
  static constexpr UINT kThrowingMessage = WM_APP + 7;
  bool throw_while_destroying = false;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == kThrowingMessage) throw std::runtime_error("handler");
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }
  void OnWindowDestroying() override {
    if (throw_while_destroying) throw std::runtime_error("clean-up");
  }
};

// An exception out of a message's handling stops at the window procedure:
// the message is answered 0 and the window goes on.
TEST(WindowBaseMessages, AnExceptionOutOfAHandlerIsAnsweredZeroAndTheWindowGoesOn) {
  ThrowingWindow window;
  ASSERT_TRUE(window.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(::SendMessageW(window.Handle(), ThrowingWindow::kThrowingMessage, 0, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "window procedure: handler\n");
  wchar_t title[16] = {};
  // 7 is the length of "tessary": the window still answers WM_GETTEXT after the exception.
  EXPECT_EQ(::GetWindowTextW(window.Handle(), title, 16), 7);

  // WM_DESTROY clears the handle before it calls the hook, so the throw does not leave an old
  // handle for the destructor to destroy again.
  window.throw_while_destroying = true;
  ::testing::internal::CaptureStderr();
  ::DestroyWindow(window.Handle());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "window procedure: clean-up\n");
  window.throw_while_destroying = false;
}

TEST(WindowBaseClass, StaysRegisteredWhileAnyWindowObjectExists) {
  ASSERT_EQ(Win32Window::live_window_count(), 0);
  {
    Win32Window first;
    {
      Win32Window second;
      EXPECT_EQ(Win32Window::live_window_count(), 2);
      ASSERT_TRUE(second.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
      // Closed from outside: the object is still counted.
      ::DestroyWindow(second.Handle());
      // WM_DESTROY runs DestroyTopLevel with a count of 2, and the class is released only at 0.
      EXPECT_TRUE(ClassRegistered());
    }
    EXPECT_EQ(Win32Window::live_window_count(), 1);
    ASSERT_TRUE(first.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
    // A repeated creation replaces the window.
    HWND earlier = first.Handle();
    ASSERT_TRUE(first.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
    EXPECT_FALSE(::IsWindow(earlier));
    EXPECT_TRUE(ClassRegistered());
  }
  EXPECT_EQ(Win32Window::live_window_count(), 0);
  // The last destructor lowers the count to 0 first; the release tried inside DestroyWindow is
  // refused while the window exists, and the one after it succeeds.
  EXPECT_FALSE(ClassRegistered());
}

// RegisterClassW's answer counts: with the name taken by another class of
// this process, no window is made of that class's procedure; once the name
// is free, creation registers the class again.
TEST(WindowBaseClass, CreationFailsWhileTheSystemRefusesTheClass) {
  // This class has the same name and instance but DefWindowProcW as its procedure, so the
  // registration attempted by CreateTopLevel fails as a duplicate.
  WNDCLASSW other{};
  other.lpfnWndProc = &::DefWindowProcW;
  other.hInstance = ::GetModuleHandleW(nullptr);
  other.lpszClassName = kWindowClassName;
  ASSERT_NE(::RegisterClassW(&other), 0);
  Win32Window window;
  EXPECT_FALSE(window.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
  EXPECT_EQ(window.Handle(), nullptr);

  ASSERT_TRUE(::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr)));
  ASSERT_TRUE(window.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
  EXPECT_EQ(Win32Window::FromHandle(window.Handle()), &window);
}

// The registry value the title-bar theme follows, restored after the test.
class ThemeSetting {
 public:
  static constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  static constexpr wchar_t kValue[] = L"AppsUseLightTheme";

  // Opens the key, creating it if absent, and keeps the value's raw bytes together with its type,
  // so that a value that is not a DWORD can be restored too. The handle goes to its owner only
  // after success.
  ThemeSetting() {
    HKEY key = nullptr;
    opened_ = ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr);
    if (opened_ != ERROR_SUCCESS) return;
    key_.reset(key);
    DWORD size = sizeof(saved_);
    had_value_ = ::RegQueryValueExW(key_.get(), kValue, nullptr, &saved_type_,
                                    reinterpret_cast<BYTE*>(saved_), &size) == ERROR_SUCCESS;
    saved_size_ = size;
  }
  // An empty handle means the constructor could not open the key, so there is nothing to restore.
  // With no saved value, the one the test wrote is deleted.
  ~ThemeSetting() {
    if (!key_) return;
    if (had_value_) {
      ::RegSetValueExW(key_.get(), kValue, 0, saved_type_, reinterpret_cast<const BYTE*>(saved_),
                       saved_size_);
    } else {
      ::RegDeleteValueW(key_.get(), kValue);
    }
  }
  // ERROR_SUCCESS once the key is open.
  LSTATUS opened() const { return opened_; }
  LSTATUS SetDword(DWORD value) {
    return ::RegSetValueExW(key_.get(), kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof(value));
  }
  // The size is in bytes and counts the terminator: "0" gives (1 + 1) * 2 = 4 bytes, as many as a
  // DWORD, so only the type tells the two apart.
  LSTATUS SetString(const wchar_t* value) {
    return ::RegSetValueExW(key_.get(), kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  // An already missing value counts as removed, so the case also works for a user who never had
  // the value.
  LSTATUS Remove() {
    const LSTATUS status = ::RegDeleteValueW(key_.get(), kValue);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
  }

 private:
  LSTATUS opened_ = ERROR_INVALID_HANDLE;
  winutil::UniqueHKey key_;
  bool had_value_ = false;
  DWORD saved_type_ = 0;
  DWORD saved_size_ = 0;
  wchar_t saved_[64] = {};
};

struct AttributeCall {
  HWND window;
  DWORD attribute;
  BOOL value;
  DWORD size;
};
std::vector<AttributeCall> attribute_calls;

// Copies the value out, since the pointer leads to a local variable of ApplyTitleBarTheme that is
// gone once that function returns.
HRESULT WINAPI RecordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  attribute_calls.push_back({window, attribute, *static_cast<const BOOL*>(value), size});
  return S_OK;
}

TEST(TitleBarTheme, FollowsTheAppThemeSettingAndReappliesOnColourChange) {
  // Declared first so that it is destroyed last: the window goes, then the setter is put back,
  // then the registry value.
  ThemeSetting setting;
  ASSERT_EQ(setting.opened(), ERROR_SUCCESS);
  const auto previous = Win32Window::SetWindowAttributeSetterForTesting(&RecordAttribute);
  // Put back however the test ends, a failed assertion included.
  winutil::ScopeExit restore_setter(
      [previous] { Win32Window::SetWindowAttributeSetterForTesting(previous); });
  Win32Window window;
  ASSERT_TRUE(window.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
  HWND handle = window.Handle();

  enum class Kind { kDword, kString, kMissing };
  const struct {
    const char* name;
    Kind kind;
    DWORD value;
    // Empty when no call to the setter is expected at all, which differs from FALSE, an explicit
    // request for a light bar.
    std::optional<BOOL> dark;
  } cases[] = {
      {"dark", Kind::kDword, 0, TRUE},
      {"light", Kind::kDword, 1, FALSE},
      {"other value counts as light", Kind::kDword, 2, FALSE},
      {"missing: system default", Kind::kMissing, 0, std::nullopt},
      {"not a DWORD: system default", Kind::kString, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LSTATUS written = ERROR_SUCCESS;
    if (c.kind == Kind::kDword) written = setting.SetDword(c.value);
    // The text "0" would mean dark if it were converted to a number; the read accepts only
    // REG_DWORD.
    if (c.kind == Kind::kString) written = setting.SetString(L"0");
    if (c.kind == Kind::kMissing) written = setting.Remove();
    ASSERT_EQ(written, ERROR_SUCCESS);
    for (bool on_colour_change : {false, true}) {
      attribute_calls.clear();
      if (on_colour_change) {
        ::SendMessageW(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
      } else {
        Win32Window::ApplyTitleBarTheme(handle);
      }
      if (!c.dark) {
        EXPECT_TRUE(attribute_calls.empty());
        continue;
      }
      ASSERT_EQ(attribute_calls.size(), 1u);
      EXPECT_EQ(attribute_calls[0].window, handle);
      EXPECT_EQ(attribute_calls[0].attribute, 20u);
      EXPECT_EQ(attribute_calls[0].value, *c.dark);
      EXPECT_EQ(attribute_calls[0].size, 4u);
    }
  }
}

}  // namespace
