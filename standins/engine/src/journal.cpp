#include "journal.h"

#include <windows.h>

#include <winutil/environment.h>

namespace tessary_engine {

Journal::Journal(const std::wstring& file) {
  if (file.empty()) return;
  // FILE_APPEND_DATA alone makes every write land at the end, also when
  // several engines (or processes) share the file.
  file_.reset(::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::wstring Journal::FileFromEnvironment() {
  return winutil::ReadEnvironmentVariable(L"TESSARY_ENGINE_JOURNAL").value_or(L"");
}

void Journal::Add(const std::string& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(entry);
  if (!file_) return;
  std::string line = entry + "\n";
  DWORD written = 0;
  ::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::FlushFileBuffers(file_.get());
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
  if (index >= entries_.size()) return false;
  *entry = entries_[index];
  return true;
}

}  // namespace tessary_engine
