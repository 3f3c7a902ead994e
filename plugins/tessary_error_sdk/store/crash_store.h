// The crash store: the per-user folders for crash reports and minidumps
// (where they are, created on demand), the clock that names the files in
// them, the path form that opens them at any length, and the listing and
// pruning both folders share. What goes into them is crash_report's and
// minidump_file's.
//
// Nothing here throws or reports a filesystem failure unless it says so: a
// crash handler and a method handler both call in, and neither can do
// anything useful with one. When memory runs out, each function answers an
// empty path or text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <winutil/utf8.h>

#include "platform_calls.h"

namespace tessary_error_sdk {

// The clock. It is read once for the minidump's name and once for the
// report's id, so the two numbers may differ by the time the dump took;
// only the report's "minidumpPath" links them. A test that fixes the clock
// fixes both.
//
// Each function here that makes a platform call takes it from `calls`.

inline constexpr std::uint64_t kTicksPerMillisecond = 10000;
inline constexpr std::uint64_t kTicksPerSecond = 10000000;
// FILETIME counts from 1601; the crash clock from 1970.
inline constexpr std::uint64_t kFileTimeTo1970 = 116444736000000000ULL;

// A FILETIME as one number of 100-ns units since 1601-01-01 UTC.
inline std::uint64_t FileTimeTicks(const FILETIME& time) noexcept {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The FILETIME of a number of 100-ns units since 1601-01-01 UTC.
inline FILETIME TicksFileTime(std::uint64_t ticks) noexcept {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The system clock in 100-ns units since 1970-01-01 UTC.
inline std::uint64_t ReadSystemClock(const PlatformCalls& calls) noexcept {
  FILETIME now = {};
  calls.system_clock(&now);
  return FileTimeTicks(now) - kFileTimeTo1970;
}

// The same reading in whole milliseconds: the stored files' names.
inline std::uint64_t MillisecondsSince1970(const PlatformCalls& calls) noexcept {
  return ReadSystemClock(calls) / kTicksPerMillisecond;
}

// Long paths. Without the "\\?\" prefix, most file calls refuse a path of
// MAX_PATH (260) characters or more, and folder creation one of 248 or
// more; with it, up to 32767. Every file call of the store goes through
// LongPathForm.

// Both separators a Windows path may use.
inline bool IsPathSeparator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

// Paths shorter than this are left as they are, so short and relative ones
// keep their usual meaning (a relative folder stays relative).
inline constexpr std::size_t kLongPathThreshold = 248;

// `path` itself when shorter than kLongPathThreshold or already in a "\\?\"
// or "\\.\" form; otherwise its full path behind "\\?\" ("\\?\UNC\" for a
// network path). The prefix turns off the system's clean-up of the path, so
// the full path is resolved first: "." and "..", forward slashes, relative
// parts. Answers `path` when that fails. Throws std::bad_alloc only.
std::wstring LongPathForm(std::wstring_view path);

// The system's full form of `path` (relative parts resolved against the
// current directory), or empty when it has none. Throws std::bad_alloc only.
std::wstring FullPath(const std::wstring& path);

// The folders.

inline constexpr wchar_t kCrashLogFolderName[] = L"tessary_crash_logs";
inline constexpr wchar_t kMinidumpFolderName[] = L"minidumps";

// The user's local application data folder, looked up afresh each time;
// "LOCALAPPDATA" when the known folder cannot be found, else "." (so the
// store lands in the current directory).
// Empty only when memory ran out.
std::wstring GetLocalAppDataPath(const PlatformCalls& calls) noexcept;

// Both folders of the store, for one capture: looked up once and handed to
// each artefact's writer.
struct CrashStore {
  std::wstring report_folder;
  std::wstring minidump_folder;
};

// Looks the folders up once and creates them, as GetCrashLogDirectory and
// GetMinidumpDirectory do. A path is empty only when memory ran out.
CrashStore ResolveCrashStore(const PlatformCalls& calls) noexcept;

// The crash report folder's path, without creating it. Empty only when
// memory ran out.
std::wstring CrashLogDirectoryPath(const PlatformCalls& calls) noexcept;

// The crash report folder and its minidump sub-folder, created with any
// missing parents; the path is answered even when creation failed. Empty
// only when memory ran out: a caller must not join names to it then.
std::wstring GetCrashLogDirectory(const PlatformCalls& calls) noexcept;
std::wstring GetMinidumpDirectory(const PlatformCalls& calls) noexcept;

// The store's paths go to the Dart program and into reports as UTF-8.
using winutil::WideToUtf8;

// The regular files of a store folder: listing them, deleting one, and
// keeping a folder to its newest files. Shared by the report files and the
// minidumps, which differ only in which files count and how many stay.

struct RegularFile {
  std::wstring path;         // the folder as given and the name, in LongPathForm
  std::wstring_view name;    // valid during the visit only
  std::uint64_t last_write;  // 100-ns units, as the file system keeps it
};

// Calls `visit` with each regular file of `folder` (not descending,
// symbolic links followed), in listing order. Answers false when the
// listing could not be opened or stopped early. Throws std::bad_alloc only.
bool ForEachRegularFile(const std::wstring& folder,
                        const std::function<void(RegularFile&&)>& visit);

// Deletes a stored file, read-only or not: a read-only file would otherwise
// stay for good, listed at every read and counted at every pruning. A file
// that still cannot be deleted (held open without delete sharing) stays as
// it was, attributes included. Answers whether it was deleted.
bool DeleteStoredFile(const std::wstring& path) noexcept;

// Deletes all but the `keep` newest regular files of `folder`, by their
// full-precision last write time, whatever their names (equal times go by
// name). Sub-folders are never counted or deleted; failed deletions are
// ignored. If the folder cannot be listed to its end, nothing is deleted,
// since the oldest files are then unknown. When memory runs out, nothing
// is deleted.
void PruneOldFiles(const std::wstring& folder, std::size_t keep) noexcept;

}  // namespace tessary_error_sdk
