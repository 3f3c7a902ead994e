// The engine's record of events the system tests look for ("registrar X",
// "handler X", "first-frame", ...). Kept in memory for the Dart program's
// state answer and, when a file is named, appended to it entry by entry and
// flushed, so events after the window closed can still be read.
#pragma once

#include <standin_journal/journal_file.h>

#include <mutex>
#include <string>
#include <vector>

namespace tessary_engine {

class Journal {
 public:
  // `file` empty: memory only.
  explicit Journal(const std::wstring& file);

  // The file named by the environment variable TESSARY_ENGINE_JOURNAL.
  static std::wstring FileFromEnvironment();

  // Any thread.
  void Add(const std::string& entry);
  std::vector<std::string> Entries() const;
  size_t Size() const;
  // False when there is no entry `index`.
  bool Entry(size_t index, std::string* entry) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  standin_journal::JournalFile file_;
};

}  // namespace tessary_engine
