#include "journal.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace winrt_standin {

void JournalLine(const std::string& line) noexcept {
  const char* path = std::getenv("TESSARY_WINRT_JOURNAL");
  if (path == nullptr || *path == '\0') return;
  static std::mutex journal_mutex;
  std::lock_guard<std::mutex> lock(journal_mutex);
  if (FILE* file = std::fopen(path, "ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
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
                " us peak_private=" + std::to_string(counters.PeakPagefileUsage));
  } catch (...) {
    // A journal line is a convenience; losing one changes nothing else.
  }
}

}  // namespace winrt_standin
