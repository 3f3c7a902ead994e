/*
 * Answers the time in 100-ns units since 1970, from the replacement clock if one is set, else from
 * the system's.
 */
#include "crash_clock.h"

namespace tessary_error_sdk {
namespace {

SystemClock g_system_clock = nullptr;

}  // namespace

std::uint64_t ReadSystemClock() noexcept {
  if (g_system_clock != nullptr) return g_system_clock();
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return FileTimeTicks(now) - kFileTimeTo1970;
}

void SetSystemClockForTesting(SystemClock clock) { g_system_clock = clock; }

}  // namespace tessary_error_sdk
