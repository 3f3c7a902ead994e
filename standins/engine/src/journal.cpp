/*
 * Keeps an ordered list of events in memory and appends each to a journal file. One mutex guards
 * the list, so threads may add and read at once.
 */
#include "journal.h"

#include <windows.h>

#include <winutil/environment.h>

namespace tessary_engine {

// Several engines (or processes) may share the file: each line lands at its
// end.
Journal::Journal(const std::wstring& file) : file_(file) {}

std::wstring Journal::FileFromEnvironment() {
  return winutil::ReadEnvironmentVariable(L"TESSARY_ENGINE_JOURNAL").value_or(L"");
}

void Journal::Add(const std::string& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(entry);
  // Written under the same lock, so one engine's lines reach the file in the order of entries_.
  file_.AppendLine(entry);
}

std::vector<std::string> Journal::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

size_t Journal::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

bool Journal::Entry(size_t index, std::string* entry) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // On failure the caller's string is left untouched.
  if (index >= entries_.size()) return false;
  *entry = entries_[index];
  return true;
}

}  // namespace tessary_engine
