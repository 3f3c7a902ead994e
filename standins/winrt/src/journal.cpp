#include "journal.h"

#include <windows.h>
#include <psapi.h>

#include <standin_journal/journal_file.h>
#include <winutil/environment.h>

namespace winrt_standin {

void JournalLine(const std::string& line) noexcept {
  try {
    const auto path = winutil::ReadEnvironmentVariable(L"TESSARY_WINRT_JOURNAL");
    if (!path || path->empty()) return;
    // Opened per line: steps are few, and the variable may change between.
    standin_journal::AppendLineTo(*path, line);
  } catch (...) {
    // A journal line is a convenience; losing one changes nothing else.
  }
}

JournalTimer::JournalTimer(const char* step) noexcept
    : step_(step), start_(std::chrono::steady_clock::now()) {}

JournalTimer::~JournalTimer() {
  try {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start_);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    JournalLine(std::string(step_) + " " + std::to_string(elapsed.count()) +
                " us peak_private=" + std::to_string(counters.PeakPagefileUsage) +
                " private=" + std::to_string(counters.PagefileUsage));
  } catch (...) {
    // A journal line is a convenience; losing one changes nothing else.
  }
}

}  // namespace winrt_standin
