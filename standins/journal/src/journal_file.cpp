#include <standin_journal/journal_file.h>

#include <windows.h>

namespace standin_journal {

JournalFile::JournalFile(const std::wstring& path) {
  if (path.empty()) return;
  // FILE_APPEND_DATA alone puts every write at the end; shared, so a test
  // may read while the process runs and several writers may append.
  file_.reset(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool JournalFile::AppendLine(std::string_view line) {
  if (!file_) return false;
  // One write per line keeps lines whole.
  std::string text(line);
  text += '\n';
  std::lock_guard<std::mutex> lock(write_mutex_);
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  ::FlushFileBuffers(file_.get());
  return ok;
}

bool AppendLineTo(const std::wstring& path, std::string_view line) {
  static std::mutex one_line_at_a_time;
  std::lock_guard<std::mutex> lock(one_line_at_a_time);
  return JournalFile(path).AppendLine(line);
}

}  // namespace standin_journal
