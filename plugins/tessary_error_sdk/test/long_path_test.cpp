/*
 * Checks LongPathForm against a table of paths and expected results. Short paths, even relative
 * ones, come back unchanged; long ones come back absolute, with dot segments resolved, slashes
 * turned into backslashes and the prefix for a drive or a share in front.
 */
#include "crash_store.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace tessary_error_sdk {
namespace {

struct LongPathCase {
  std::wstring path;
  std::wstring form;
};

TEST(LongPathFormTest, PrefixesOnlyPathsThatNeedItAfterResolvingThem) {
  const std::wstring part(100, L'p');
  const std::wstring deep = part + L"\\" + part + L"\\" + part;  // 302 characters
  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  std::wstring relative_root = current;
  // The system ends the current directory in a backslash only at a drive's root, so elsewhere one
  // is added before `deep` is joined on.
  if (relative_root.back() != L'\\') relative_root += L'\\';

  const LongPathCase cases[] = {
      {L"C:\\short\\path", L"C:\\short\\path"},
      {L".\\tessary_crash_logs", L".\\tessary_crash_logs"},
      {std::wstring(247, L'x'), std::wstring(247, L'x')},  // just below the threshold
      {L"C:\\" + deep, L"\\\\?\\C:\\" + deep},
      {L"C:/" + part + L"/" + part + L"/../" + part + L"/x",
       L"\\\\?\\C:\\" + part + L"\\" + part + L"\\x"},
      {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
      {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},  // already in the form
      {deep, L"\\\\?\\" + relative_root + deep},
  };
  for (const LongPathCase& c : cases) {
    EXPECT_EQ(LongPathForm(c.path), c.form) << c.path.size() << " characters";
  }
}

}  // namespace
}  // namespace tessary_error_sdk
