#include "journal.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include <winutil/environment.h>
#include <winutil/unique_resource.h>

namespace winsparkle_standin {
namespace {

std::wstring JournalPath() {
  return winutil::ReadEnvironmentVariable(L"WINSPARKLE_JOURNAL").value_or(L"");
}

}  // namespace

void AppendJournalLine(const std::string& line) {
  // One writer at a time: the check threads write while the host calls in.
  static std::mutex journal_mutex;
  std::lock_guard<std::mutex> lock(journal_mutex);
  std::wstring path = JournalPath();
  if (path.empty()) return;
  // Opened per line, so every line is on disk when the call returns, and
  // shared, so a reader may look while the host runs.
  winutil::UniqueFileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string QuoteForJournal(const char* text) {
  if (text == nullptr) return "null";
  std::string quoted = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace winsparkle_standin
