// The file a stand-in records its events in, one line each, so that tests
// can read what happened even after the process has ended. The engine, the
// WinSparkle stand-in and the stand-in runtime all write through it.
#pragma once

#include <winutil/unique_resource.h>

#include <mutex>
#include <string>
#include <string_view>

namespace standin_journal {

class JournalFile {
 public:
  // Opens `path` for appending, creating it if needed; an empty path, or one
  // that cannot be opened, gives a journal that drops every line.
  explicit JournalFile(const std::wstring& path);

  bool is_open() const { return file_.is_valid(); }

  // Appends `line` and a line feed in one write, at the end of the file even
  // when other journals (or processes) append to it too, and flushes it, so
  // a reader sees the line as soon as this returns. False when it was not
  // written. Lines from several threads do not interleave.
  bool AppendLine(std::string_view line);

 private:
  // Windows appends each write whole; Wine does not for writes through one
  // handle from several threads at once, so they take turns.
  std::mutex write_mutex_;
  winutil::UniqueFileHandle file_;
};

// Appends `line` to the file at `path`, opened for this line only (for a
// journal whose file the environment may name anew at each call). Lines of
// this module's threads take turns: under Wine, appends through separate
// handles from several threads can land on the same offset and lose a line.
bool AppendLineTo(const std::wstring& path, std::string_view line);

}  // namespace standin_journal
