/*
 * Sets one process-wide variable in different ways and reads it back through
 * ReadEnvironmentVariable. Both tests share the name, so each removes it on exit and leaves
 * nothing for the other to find.
 */
#include <winutil/environment.h>
#include <winutil/scope_exit.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr wchar_t kName[] = L"WINUTIL_ENVIRONMENT_TEST";

TEST(ReadEnvironmentVariable, ReadsWhatWasSetAndTellsUnsetFromEmpty) {
  // Declared before the first ASSERT, which returns from the test on failure; the destructor still
  // removes the variable then.
  winutil::ScopeExit unset([] { ::SetEnvironmentVariableW(kName, nullptr); });
  const struct {
    const char* name;
    std::optional<std::wstring> value;
  } cases[] = {
      {"unset", std::nullopt},
      {"empty", L""},
      {"short", L"1"},
      {"with blanks and non-ASCII", L" C:\\My Files\\Gr\u00fc\u00dfe "},
      // Longer than any fixed buffer a reader might have guessed.
      {"long", std::wstring(20000, L'x') + L"end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value) {
      ASSERT_TRUE(::SetEnvironmentVariableW(kName, c.value->c_str()));
    } else {
      ::SetEnvironmentVariableW(kName, nullptr);
    }
    // Compares optionals, so nullopt and L"" differ. For the long row the size query answers 20004
    // with the terminator, and the read then returns 20003 units.
    EXPECT_EQ(winutil::ReadEnvironmentVariable(kName), c.value);
  }
}

TEST(ReadEnvironmentVariable, SeesWhatTheCRuntimeSets) {
  winutil::ScopeExit unset([] { ::SetEnvironmentVariableW(kName, nullptr); });
  ASSERT_EQ(_wputenv_s(kName, L"from the runtime"), 0);
  EXPECT_EQ(winutil::ReadEnvironmentVariable(kName), std::wstring(L"from the runtime"));
  // An empty value removes the variable, in the runtime's rule.
  ASSERT_EQ(_wputenv_s(kName, L""), 0);
  EXPECT_EQ(winutil::ReadEnvironmentVariable(kName), std::nullopt);
}

}  // namespace
