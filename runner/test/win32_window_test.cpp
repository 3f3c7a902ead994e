#include "win32_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

bool QuitPosted() {
  MSG message;
  return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

class WindowBase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(window_.CreateTopLevel(L"tessary", {10, 10}, {640, 480})); }

  Win32Window window_;
};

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
  EXPECT_EQ(::SendMessageW(window_.Handle(), WM_SETFOCUS, 0, 0), 0);
  EXPECT_EQ(::SendMessageW(window_.Handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 100)), 0);
  EXPECT_EQ(::GetFocus(), window_.Handle());
}

TEST_F(WindowBase, DpiChangeAppliesTheSuggestedRectangleExactly) {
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
  EXPECT_FALSE(ClassRegistered());
}

// The registry value the title-bar theme follows, restored after the test.
class ThemeSetting {
 public:
  static constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  static constexpr wchar_t kValue[] = L"AppsUseLightTheme";

  ThemeSetting() {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                      nullptr);
    DWORD size = sizeof(saved_);
    had_value_ = ::RegQueryValueExW(key_, kValue, nullptr, &saved_type_,
                                    reinterpret_cast<BYTE*>(saved_), &size) == ERROR_SUCCESS;
    saved_size_ = size;
  }
  ~ThemeSetting() {
    if (had_value_) {
      ::RegSetValueExW(key_, kValue, 0, saved_type_, reinterpret_cast<const BYTE*>(saved_),
                       saved_size_);
    } else {
      ::RegDeleteValueW(key_, kValue);
    }
    ::RegCloseKey(key_);
  }
  void SetDword(DWORD value) {
    ::RegSetValueExW(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                     sizeof(value));
  }
  void SetString(const wchar_t* value) {
    ::RegSetValueExW(key_, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }
  void Remove() { ::RegDeleteValueW(key_, kValue); }

 private:
  HKEY key_ = nullptr;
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

HRESULT WINAPI RecordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  attribute_calls.push_back({window, attribute, *static_cast<const BOOL*>(value), size});
  return S_OK;
}

TEST(TitleBarTheme, FollowsTheAppThemeSettingAndReappliesOnColourChange) {
  ThemeSetting setting;
  const auto previous = Win32Window::SetWindowAttributeSetterForTesting(&RecordAttribute);
  Win32Window window;
  ASSERT_TRUE(window.CreateTopLevel(L"tessary", {10, 10}, {320, 200}));
  HWND handle = window.Handle();

  enum class Kind { kDword, kString, kMissing };
  const struct {
    const char* name;
    Kind kind;
    DWORD value;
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
    if (c.kind == Kind::kDword) setting.SetDword(c.value);
    if (c.kind == Kind::kString) setting.SetString(L"0");
    if (c.kind == Kind::kMissing) setting.Remove();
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
  Win32Window::SetWindowAttributeSetterForTesting(previous);
}

}  // namespace
