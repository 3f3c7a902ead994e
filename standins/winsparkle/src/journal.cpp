#include "journal.h"

#include <windows.h>

#include <cstdio>

#include <standin_journal/journal_file.h>
#include <winutil/environment.h>

namespace winsparkle_standin {
namespace {

std::wstring JournalPath() {
  return winutil::ReadEnvironmentVariable(L"WINSPARKLE_JOURNAL").value_or(L"");
}

}  // namespace

void AppendJournalLine(const std::string& line) {
  // Opened per line, because the file is named anew by the environment at
  // each call; the check threads write while the host calls in.
  standin_journal::AppendLineTo(JournalPath(), line);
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
