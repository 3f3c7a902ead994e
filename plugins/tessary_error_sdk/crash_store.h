// The crash store: the per-user folders that hold crash reports and
// minidumps, how each folder is kept small, which files count as stored
// reports, and the UTF-16 to UTF-8 conversion used for paths and texts.
//
// Nothing here throws or reports a filesystem failure: a crash handler and a
// method handler both call in, and neither can do anything useful with one.
// When memory runs out, each function answers its failure value (an empty
// path or text, false, an empty list) and deletes nothing.
//
// Folders of any length work: every file call goes through LongPathForm.
#pragma once

#include <windows.h>
#include <dbghelp.h>
#include <shlobj.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessary_error_sdk {

inline constexpr wchar_t kCrashLogFolderName[] = L"tessary_crash_logs";
inline constexpr wchar_t kMinidumpFolderName[] = L"minidumps";
inline constexpr std::size_t kMaxStoredReports = 200;
inline constexpr std::size_t kMaxStoredMinidumps = 20;

inline constexpr MINIDUMP_TYPE kMinidumpType =
    static_cast<MINIDUMP_TYPE>(MiniDumpWithDataSegs | MiniDumpWithHandleData |
                               MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);
static_assert(kMinidumpType == 0x1025, "the dump type readers of our dumps expect");

// The user's local application data folder, looked up afresh each time;
// "LOCALAPPDATA" when the known folder cannot be found, else "." (so the
// store lands in the current directory).
// Empty only when memory ran out.
std::wstring GetLocalAppDataPath() noexcept;

// The crash report folder and its minidump sub-folder, created with any
// missing parents; the path is answered even when creation failed. Empty
// only when memory ran out: a caller must not join names to it then.
std::wstring GetCrashLogDirectory() noexcept;
std::wstring GetMinidumpDirectory() noexcept;

// Writes a minidump of this process to `path`, overwriting any file there.
// `exception` is the faulting thread's exception, or null. A file whose dump
// failed is left in place: it may still hold something useful.
bool WriteMinidump(const std::wstring& path,
                   const MINIDUMP_EXCEPTION_INFORMATION* exception = nullptr) noexcept;

// Deletes all but the `keep` newest regular files of `folder`, by their
// full-precision last write time, whatever their names (equal times go by
// name). Sub-folders are never counted or deleted; failed deletions are
// ignored. If the folder cannot be listed to its end, nothing is deleted,
// since the oldest files are then unknown.
void PruneOldFiles(const std::wstring& folder, std::size_t keep) noexcept;

// The stored reports of `folder`: its regular files (symbolic links
// followed) whose extension is exactly ".json", case-sensitive, in listing
// order. Each path is the folder as given joined with the name, in
// LongPathForm, so it opens whatever its length. A folder that cannot be
// listed gives what was listed before the failure; an entry whose status
// cannot be read is skipped.
std::vector<std::filesystem::path> ListStoredReports(const std::wstring& folder) noexcept;

// Empty for an empty text, or when memory ran out.
std::string WideToUtf8(std::wstring_view text) noexcept;

// Platform calls replaceable because no test can make the real ones fail:
// the known-folder lookup, and the minidump writer (Wine's answers success
// even when it could not write). Null restores the real call.
using KnownFolderLookup = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using MinidumpWriter = decltype(&::MiniDumpWriteDump);
void SetKnownFolderLookupForTesting(KnownFolderLookup lookup);
void SetMinidumpWriterForTesting(MinidumpWriter writer);

}  // namespace tessary_error_sdk
