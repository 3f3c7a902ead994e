// TESSARY_WINRT_JOURNAL=<file>: the stand-in appends one line per timed
// step ("<step> <microseconds> us peak_private=<bytes> private=<bytes>",
// the process's peak and current private bytes at its end), so a benchmark
// can split a recognition call into its steps. Unset: nothing is written.
#pragma once

#include <chrono>
#include <string>

namespace winrt_standin {

void JournalLine(const std::string& line) noexcept;

// Journals the time from its creation to its end under `step`.
class JournalTimer {
 public:
  explicit JournalTimer(const char* step) noexcept;
  ~JournalTimer();
  JournalTimer(const JournalTimer&) = delete;
  JournalTimer& operator=(const JournalTimer&) = delete;

 private:
  const char* step_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace winrt_standin
