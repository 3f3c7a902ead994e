#include <winutil/utf8.h>

#include <gtest/gtest.h>

namespace {

// The same texts through both forms: they agree on valid UTF-16 and differ
// only in what they make of an unpaired surrogate.
struct Case {
  const char* name;
  std::wstring text;
  std::string replacing;
  std::string strict;
};

const Case kCases[] = {
    {"empty", L"", "", ""},
    {"ASCII", L"--file a.txt", "--file a.txt", "--file a.txt"},
    {"Latin and euro", L"Gr\u00fc\u00dfe \u20ac",
     "Gr\xc3\xbc\xc3\x9f"
     "e \xe2\x82\xac",
     "Gr\xc3\xbc\xc3\x9f"
     "e \xe2\x82\xac"},
    {"surrogate pair", L"\xD83D\xDE00", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    {"lone high surrogate", L"\xD800", "\xef\xbf\xbd", ""},
    {"lone low surrogate inside",
     L"a\xDC00"
     L"b",
     "a\xef\xbf\xbd"
     "b",
     ""},
    {"high surrogate at the end", L"ab\xD83D", "ab\xef\xbf\xbd", ""},
};

TEST(Utf16ToUtf8, ReplacesWhatIsNotUtf16AndKeepsTheRest) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(winutil::Utf16ToUtf8(c.text), c.replacing);
  }
}

TEST(Utf16ToUtf8Strict, RefusesAWholeTextThatIsNotUtf16) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(winutil::Utf16ToUtf8Strict(c.text.c_str()), c.strict);
  }
  EXPECT_EQ(winutil::Utf16ToUtf8Strict(nullptr), "");
}

TEST(Utf16ToUtf8, TakesTheViewsUnitsAndKeepsEmbeddedNuls) {
  const std::wstring text(L"ab\0cd", 5);
  EXPECT_EQ(winutil::Utf16ToUtf8(std::wstring_view(text).substr(0, 2)), "ab");
  EXPECT_EQ(winutil::Utf16ToUtf8(text), std::string("ab\0cd", 5));
  // The strict form reads to the first NUL, as its callers' texts end there.
  EXPECT_EQ(winutil::Utf16ToUtf8Strict(text.c_str()), "ab");
}

}  // namespace
