// The platform calls of the crash road that a test stands in for: the real
// ones cannot be made to fail (or to stand still) on demand.
//
// They travel as one record. The hooks take the record in force when they
// are installed and hand it, with the store, to each step of a capture;
// the channel takes the record in force at each call; a unit test hands
// its own record to the function it tests. So a test replaces a call by
// building a record, never by changing what a running capture reads.
#pragma once

#include <windows.h>
#include <dbghelp.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

namespace tessary_error_sdk {

// The hooks' report writer, so a test can make it fault. `thread_id` is
// the faulting thread's, `id` the report's.
using CrashReportWriter = void (*)(const std::string& message, const std::string& stack,
                                   const std::string& minidump_path, DWORD thread_id,
                                   std::uint64_t id);

struct PlatformCalls {
  // The clock that names the stored files and dates the reports.
  decltype(&::GetSystemTimeAsFileTime) system_clock = &::GetSystemTimeAsFileTime;
  // The local application data folder, where the store lives.
  decltype(&::SHGetKnownFolderPath) known_folder_lookup = &::SHGetKnownFolderPath;
  // Wine's never fails, and accepts even a second start on the same process.
  decltype(&::SymInitialize) symbol_handler_start = &::SymInitialize;
  // Wine's answers success even when it could not write.
  decltype(&::MiniDumpWriteDump) minidump_writer = &::MiniDumpWriteDump;
  // To stand in for a disk that fills up part way.
  decltype(&::WriteFile) file_writer = &::WriteFile;
  // Wine's cannot be made to fail.
  decltype(&::GlobalMemoryStatusEx) memory_status_query = &::GlobalMemoryStatusEx;
  // Null: the report's own writer.
  CrashReportWriter crash_report_writer = nullptr;
};

// The record in force: the real calls unless a test set others.
PlatformCalls PlatformCallsInForce() noexcept;

// Sets the record in force. The hooks see it only if it is set before
// they are installed.
void SetPlatformCallsForTesting(const PlatformCalls& calls) noexcept;

}  // namespace tessary_error_sdk
