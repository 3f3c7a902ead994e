// The platform calls of the crash road that a test stands in for, all in
// one place: the real ones cannot be made to fail (or to stand still) on
// demand. Each is null until a test replaces it, and null means the real
// call. A test replaces them before it provokes a crash; the hooks read
// each with one atomic load where they use it, so a replacement made on
// another thread is seen whole or not at all.
#pragma once

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace tessary_error_sdk {

// The system clock in 100-ns units since 1970-01-01 UTC.
using SystemClock = std::uint64_t (*)();
// SHGetKnownFolderPath's shape.
using KnownFolderLookup = HRESULT(WINAPI*)(const GUID& id, DWORD flags, HANDLE token, PWSTR* path);
// SymInitialize's shape: Wine's never fails, and accepts even a second
// start on the same process.
using SymbolHandlerStart = BOOL(WINAPI*)(HANDLE process, PCSTR search_path, BOOL invade_process);
// Wine's writer answers success even when it could not write.
using MinidumpWriter = decltype(&::MiniDumpWriteDump);
// To stand in for a disk that fills up part way.
using FileWriter = decltype(&::WriteFile);
// Wine cannot make the memory status query fail.
using MemoryStatusQuery = BOOL(WINAPI*)(LPMEMORYSTATUSEX);
// The hooks' report writer, so a test can make it fault. `thread_id` is
// the faulting thread's, `id` the report's.
using CrashReportWriter = void (*)(const std::string& message, const std::string& stack,
                                   const std::string& minidump_path, DWORD thread_id,
                                   std::uint64_t id);

struct ReplacedPlatformCalls {
  std::atomic<SystemClock> system_clock{nullptr};
  std::atomic<KnownFolderLookup> known_folder_lookup{nullptr};
  std::atomic<SymbolHandlerStart> symbol_handler_start{nullptr};
  std::atomic<MinidumpWriter> minidump_writer{nullptr};
  std::atomic<FileWriter> file_writer{nullptr};
  std::atomic<MemoryStatusQuery> memory_status_query{nullptr};
  std::atomic<CrashReportWriter> crash_report_writer{nullptr};
};

// The replacements in force.
const ReplacedPlatformCalls& PlatformCallsReplaced() noexcept;

// Each replaces one call; null restores the real one.
void SetSystemClockForTesting(SystemClock clock) noexcept;
void SetKnownFolderLookupForTesting(KnownFolderLookup lookup) noexcept;
void SetSymbolHandlerStartForTesting(SymbolHandlerStart start) noexcept;
void SetMinidumpWriterForTesting(MinidumpWriter writer) noexcept;
void SetFileWriterForTesting(FileWriter writer) noexcept;
void SetMemoryStatusQueryForTesting(MemoryStatusQuery query) noexcept;
void SetCrashReportWriterForTesting(CrashReportWriter writer) noexcept;

}  // namespace tessary_error_sdk
