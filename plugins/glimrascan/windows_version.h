// Whether the running Windows is at least a given version, as the system's
// version check answers it for this process (the host's manifest declares
// Windows 10, so the check sees the true version there).
#pragma once

#include <windows.h>

namespace glimrascan {

// Compares major version, minor version and service-pack major version,
// each as greater or equal, through VerifyVersionInfoW.
bool IsWindowsVersionAtLeast(DWORD major, DWORD minor, WORD service_pack_major) noexcept;

}  // namespace glimrascan
