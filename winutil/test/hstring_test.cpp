// The HSTRING owner against the system's own strings: it reads the text
// (embedded nulls and the empty string included), hands its string on when
// moved, and lets go of only its own reference.
#include <winutil/hstring.h>

#include <gtest/gtest.h>

#include <string>

namespace winutil {
namespace {

// A string of the runtime's, as a call would hand one out.
void Make(const std::wstring& text, HSTRING* out) {
  ASSERT_EQ(::WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), out), S_OK);
}

// The text of a string the test holds itself.
std::wstring Text(HSTRING value) {
  UINT32 length = 0;
  const wchar_t* raw = ::WindowsGetStringRawBuffer(value, &length);
  return std::wstring(raw, length);
}

TEST(HStringTest, ReadsTheTextAndTheNullStringIsEmpty) {
  const std::wstring cases[] = {L"", L"line", std::wstring(L"a\0b", 3), L"\u00e9\U0001f600"};
  for (const std::wstring& text : cases) {
    HString value;
    Make(text, value.put());
    EXPECT_EQ(value.ToWide(), text) << "row of " << text.size() << " units";
  }
  HString empty;
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.ToWide(), L"");
}

TEST(HStringTest, MovesHandTheStringOnAndLeaveTheSourceEmpty) {
  HString first;
  Make(L"first", first.put());
  HString second(std::move(first));
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(second.ToWide(), L"first");

  HString third;
  Make(L"third", third.put());
  third = std::move(second);
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_EQ(third.ToWide(), L"first");

  HString& self = third;
  third = std::move(self);
  EXPECT_EQ(third.ToWide(), L"first");
}

// A duplicate shares the buffer of its original: the owner's reset lets go
// of its own reference only, and the duplicate still reads the text. A
// refill lets go of the old string and holds the new one.
TEST(HStringTest, ResetAndRefillLetGoOfTheOwnersReferenceOnly) {
  HString owner;
  Make(L"shared", owner.put());
  HSTRING duplicate = nullptr;
  ASSERT_EQ(::WindowsDuplicateString(owner.get(), &duplicate), S_OK);
  owner.reset();
  EXPECT_EQ(owner.get(), nullptr);
  EXPECT_EQ(Text(duplicate), L"shared");

  HString refilled;
  Make(L"old", refilled.put());
  Make(L"new", refilled.put());
  EXPECT_EQ(refilled.ToWide(), L"new");
  ::WindowsDeleteString(duplicate);
}

}  // namespace
}  // namespace winutil
