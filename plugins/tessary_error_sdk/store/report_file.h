// The stored report files: "<id>_<id>.json" in the crash report folder,
// written whole or not at all, listed, read and cleared for the Dart
// program, and kept to the newest kMaxStoredReports.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tessary_error_sdk {

inline constexpr std::size_t kMaxStoredReports = 200;

// Stores `text` as "<id>_<id>.json" in the crash report folder `folder`,
// then trims the folder to its newest kMaxStoredReports files, also when
// the write failed. Reports no failure; an empty folder stores nothing.
// The text goes to a ".partial" file first and takes its ".json" name only
// once all of it is on disk, so a write that fails half-way (a full disk)
// leaves no report, and a reader never sees one half written.
void StoreReportFile(const std::wstring& folder, const std::string& id,
                     const std::string& text) noexcept;

// The stored reports of `folder`: its regular files (symbolic links
// followed) whose extension is exactly ".json", case-sensitive, in listing
// order. Each path is the folder as given joined with the name, in
// LongPathForm, so it opens whatever its length. A folder that cannot be
// listed gives what was listed before the failure; an entry whose status
// cannot be read is skipped. Empty when memory ran out.
std::vector<std::wstring> ListStoredReports(const std::wstring& folder) noexcept;

// The whole bytes of every stored report of the crash report folder, in
// listing order, read shared with writers; a report that cannot be opened
// or read is skipped. Throws std::bad_alloc when memory runs out, at any
// step (the folder's path, the listing, a read): an empty answer would tell
// the Dart program there is no report.
std::vector<std::string> ReadStoredReports();

// Deletes every stored report of the crash report folder; one that cannot
// be deleted stays. Minidumps, other files and sub-folders are not touched.
void ClearStoredReports() noexcept;

}  // namespace tessary_error_sdk
