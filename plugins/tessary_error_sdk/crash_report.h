// The JSON crash report: the text of one small file per fault, whose exact
// bytes the Dart program parses itself. Built with its own formatter, member
// order and line layout fixed; report_file stores it.
//
// Nothing here throws: when memory runs out, a text comes back empty and a
// report that cannot be built is not written.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tessary_error_sdk {

// Builds the report and stores it as "<id>_<id>.json" (id: the crash
// clock's milliseconds since 1970 UTC), then trims the crash report folder
// to its newest reports. An empty `minidump_path` leaves the "minidumpPath"
// member out. "threadId" is `thread_id`: the faulting thread's, also when
// another thread writes the report for it. Reports no failure.
void WriteCrashReport(const std::string& message, const std::string& stack,
                      const std::string& minidump_path,
                      DWORD thread_id = ::GetCurrentThreadId()) noexcept;

// Escapes control bytes, the double quote and the backslash; every byte from
// 32 up passes unchanged, so UTF-8 stays intact.
std::string EscapeJsonString(std::string_view text) noexcept;

// Local time as "YYYY-MM-DDTHH:MM:SS.mmm", no zone designator.
std::string FormatLocalTimestamp() noexcept;

// "Windows <major>.<minor> Build <build>", or "Windows (unknown version)".
std::string GetOsVersionString() noexcept;

// "MemoryLoad=<n>%, TotalPhys=<MiB>MB, AvailPhys=<MiB>MB", or "Unknown".
std::string GetMemoryInfoString() noexcept;

// The memory status query, replaceable because Wine cannot make it fail.
// Null restores the real call.
using MemoryStatusQuery = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
void SetMemoryStatusQueryForTesting(MemoryStatusQuery query);

}  // namespace tessary_error_sdk
