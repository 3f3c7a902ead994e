// The stand-in's record of the calls made into it: one line per event,
// appended to the file named by WINSPARKLE_JOURNAL, so tests can read what
// the host asked of the library even after the process has ended.
#pragma once

#include <string>

namespace winsparkle_standin {

// Appends `line` and a line feed, flushed at once; safe from any thread.
// Does nothing when WINSPARKLE_JOURNAL is not set.
void AppendJournalLine(const std::string& line);

// `text` as one double-quoted token ("null" for no text), with backslash,
// quote and control bytes escaped so that a line stays one line.
std::string QuoteForJournal(const char* text);

}  // namespace winsparkle_standin
