#include "platform_calls.h"

namespace tessary_error_sdk {
namespace {

ReplacedPlatformCalls g_replaced;

}  // namespace

const ReplacedPlatformCalls& PlatformCallsReplaced() noexcept { return g_replaced; }

void SetSystemClockForTesting(SystemClock clock) noexcept { g_replaced.system_clock = clock; }
void SetKnownFolderLookupForTesting(KnownFolderLookup lookup) noexcept {
  g_replaced.known_folder_lookup = lookup;
}
void SetSymbolHandlerStartForTesting(SymbolHandlerStart start) noexcept {
  g_replaced.symbol_handler_start = start;
}
void SetMinidumpWriterForTesting(MinidumpWriter writer) noexcept {
  g_replaced.minidump_writer = writer;
}
void SetFileWriterForTesting(FileWriter writer) noexcept { g_replaced.file_writer = writer; }
void SetMemoryStatusQueryForTesting(MemoryStatusQuery query) noexcept {
  g_replaced.memory_status_query = query;
}
void SetCrashReportWriterForTesting(CrashReportWriter writer) noexcept {
  g_replaced.crash_report_writer = writer;
}

}  // namespace tessary_error_sdk
