// A child process of the test binary that installs the crash hooks and then
// faults, so the hooks act on a real process that really ends:
//   <test binary> --crash-child <fault> <store folder> [options]
// Options, letters: "w" the minidump writer fails; "d" it faults; "s" the
// walker's symbol handler start faults; "f" the report writer itself
// faults; "c" the crash clock stands at kCrashChildClock; "p" a previous
// filter was there before the hooks (it records whether the report existed
// when it was called); "n" no previous filter at all; "l" the plug-in DLL
// is loaded (it writes to the real store).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace tessary_error_sdk {

inline constexpr char kCrashChildFlag[] = "--crash-child";

// The crash clock of option "c": 2025-02-05 00:00:00.123 UTC, in 100-ns
// units since 1970, and the milliseconds the stored files are named by.
inline constexpr unsigned long long kCrashChildClock = 17387136001234567ULL;
inline constexpr char kCrashChildClockName[] = "1738713600123";

// Runs the child's fault; answers the exit code when the fault lets the
// process go on.
int RunCrashChild(const std::string& fault, const std::filesystem::path& store,
                  const std::string& options);

// The file into which the child writes the id of the thread that faults.
inline std::filesystem::path FaultingThreadFile(const std::filesystem::path& store) {
  return store / L"faulting_thread.txt";
}

// The previous filter's record: calls, and whether a report existed at the
// first call, as "<calls> <existed>".
inline std::filesystem::path PreviousFilterFile(const std::filesystem::path& store) {
  return store / L"previous_filter.txt";
}

}  // namespace tessary_error_sdk
