#include "launch_arguments.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16ToUtf8Strict, ConvertsValidTextAndRefusesTheRest) {
  const struct {
    const wchar_t* text;
    std::string utf8;
  } cases[] = {
      {nullptr, ""},
      {L"", ""},
      {L"--file", "--file"},
      {L"Gr\u00fc\u00dfe \u20ac",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac"},
      {L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},
      // Unpaired surrogates: the whole argument is refused.
      {L"\xD800", ""},
      {L"a\xDC00"
       L"b",
       ""},
      {L"ab\xD83D", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8Strict(c.text), c.utf8);
}

}  // namespace
