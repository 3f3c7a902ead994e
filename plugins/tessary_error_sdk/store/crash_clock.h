// The clock both stored artefacts are named by. It is read once for the
// minidump's name and once for the report's id, so the two numbers may
// differ by the time the dump took; only the report's "minidumpPath" links
// them. A test that fixes the clock fixes both.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tessary_error_sdk {

inline constexpr std::uint64_t kTicksPerMillisecond = 10000;
inline constexpr std::uint64_t kTicksPerSecond = 10000000;
// FILETIME counts from 1601; the crash clock from 1970.
inline constexpr std::uint64_t kFileTimeTo1970 = 116444736000000000ULL;

// A FILETIME as one number of 100-ns units since 1601-01-01 UTC.
inline std::uint64_t FileTimeTicks(const FILETIME& time) noexcept {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The system clock in 100-ns units since 1970-01-01 UTC.
std::uint64_t ReadSystemClock() noexcept;

// The same reading in whole milliseconds: the stored files' names.
inline std::uint64_t MillisecondsSince1970() noexcept {
  return ReadSystemClock() / kTicksPerMillisecond;
}

// Replaceable because the real clock cannot stand still. Answers 100-ns
// units since 1970-01-01 UTC; null restores the real clock.
using SystemClock = std::uint64_t (*)();
void SetSystemClockForTesting(SystemClock clock);

}  // namespace tessary_error_sdk
