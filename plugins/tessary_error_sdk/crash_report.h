// The JSON crash report: one small file per fault in the crash report
// folder, whose exact bytes the Dart program parses itself. Written with its
// own formatter, member order and line layout fixed.
//
// Nothing here throws: when memory runs out, a text comes back empty and a
// report that cannot be built is not written.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary_error_sdk {

// Writes "<id>_<id>.json" into the crash report folder (id: milliseconds
// since 1970 UTC), then trims the folder to its newest reports. An empty
// `minidump_path` leaves the "minidumpPath" member out. "threadId" is
// `thread_id`: the faulting thread's, also when another thread writes the
// report for it. Reports no failure.
// The text goes to a ".partial" file first and takes its ".json" name only
// once all of it is on disk, so a write that fails half-way (a full disk)
// leaves no report, and a reader never sees one half written.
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

// Platform calls replaceable because Wine cannot make them fail or stand
// still. The clock answers 100-ns units since 1970-01-01 UTC. Null restores
// the real call.
// The file writer stands in for a disk that fills up part way.
using SystemClock = std::uint64_t (*)();
using MemoryStatusQuery = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
using FileWriter = decltype(&::WriteFile);
void SetSystemClockForTesting(SystemClock clock);
void SetMemoryStatusQueryForTesting(MemoryStatusQuery query);
void SetFileWriterForTesting(FileWriter writer);

}  // namespace tessary_error_sdk
