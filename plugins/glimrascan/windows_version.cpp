/*
 * Answers a minimum-version question by giving Windows a version record and a greater-or-equal
 * condition for each part. Parts are weighed from major down, so Windows 10.0 satisfies a request
 * for 6.1 with service pack 1.
 */
#include "windows_version.h"

namespace glimrascan {

bool IsWindowsVersionAtLeast(DWORD major, DWORD minor, WORD service_pack_major) noexcept {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  version.dwMajorVersion = major;
  version.dwMinorVersion = minor;
  version.wServicePackMajor = service_pack_major;

  DWORDLONG mask = 0;
  mask = ::VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = ::VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = ::VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  // The flags must name the same three parts as the mask.
  return ::VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              mask) != FALSE;
}

}  // namespace glimrascan
