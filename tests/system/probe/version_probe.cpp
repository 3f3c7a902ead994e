// Prints the Windows version this process sees, as one JSON line: the
// kernel's (RtlGetVersion), GetVersionExW's, and the version check's answer
// for 10.0.
#include <windows.h>

#include <winutil/get_function.h>

#include <cstdio>

// Asks for the Windows version in three ways and prints the answers side by side, so that
// differences between them show. If either of the first two queries fails, it exits with 1 and
// prints nothing; a failed version check only prints false.
int wmain() {
  using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOEXW*);
  auto rtl_get_version = winutil::GetFunction<RtlGetVersionFunction>(
      ::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (rtl_get_version == nullptr || rtl_get_version(&info) != 0) return 1;

  OSVERSIONINFOW reported = {};
  reported.dwOSVersionInfoSize = sizeof(reported);
  if (!::GetVersionExW(&reported)) return 1;

  OSVERSIONINFOEXW wanted = {};
  wanted.dwOSVersionInfoSize = sizeof(wanted);
  wanted.dwMajorVersion = 10;
  DWORDLONG mask = 0;
  // Each call adds one field's condition to the mask so far. Minor version and service pack stay 0
  // in `wanted`, so the test is for 10.0 or later: 6.3 fails on its major version, 10.0 passes.
  mask = ::VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = ::VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = ::VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  const bool windows10 = ::VerifyVersionInfoW(
      &wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
  std::printf(
      "{\"major\": %lu, \"minor\": %lu, \"build\": %lu, \"servicePack\": %u, "
      "\"reported\": [%lu, %lu], \"windows10\": %s}\n",
      info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
      static_cast<unsigned>(info.wServicePackMajor), reported.dwMajorVersion,
      reported.dwMinorVersion, windows10 ? "true" : "false");
  return 0;
}
