#include "crash_clock.h"

namespace tessary_error_sdk {
namespace {

// FILETIME counts from 1601; the stored files' times count from 1970.
constexpr std::uint64_t kFileTimeTo1970 = 116444736000000000ULL;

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
