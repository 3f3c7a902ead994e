#include "windows_version.h"

#include <gtest/gtest.h>

#include <tuple>

namespace glimrascan {
namespace {

// The version the system reports to this program. Like the version check,
// it follows the versions the program's manifest declares (this test
// declares none, so Windows 10 reports itself to it as 6.2).
std::tuple<DWORD, DWORD, WORD> ReportedVersion() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return {0, 0, 0};
  return {info.dwMajorVersion, info.dwMinorVersion, info.wServicePackMajor};
}

TEST(WindowsVersionTest, ComparesTheThreeFieldsAsOneVersionAsTheSystemReportsIt) {
  const auto running = ReportedVersion();
  const auto [major, minor, service_pack] = running;
  ASSERT_NE(major, 0u);
  const std::tuple<DWORD, DWORD, WORD> asked[] = {
      {5, 1, 0},
      {6, 1, 0},
      {6, 2, 0},
      {10, 0, 0},
      {major, minor, service_pack},
      {major, minor, static_cast<WORD>(service_pack + 1)},
      {major, minor + 1, 0},
      {major + 1, 0, 0},
      // The three fields compare as one version, major first: a higher
      // minor version under a lower major one is still older.
      {major - 1, minor + 5, 0},
  };
  for (const auto& [m, n, s] : asked) {
    EXPECT_EQ(IsWindowsVersionAtLeast(m, n, s), running >= std::make_tuple(m, n, s))
        << m << "." << n << " sp" << s;
  }
}

}  // namespace
}  // namespace glimrascan
