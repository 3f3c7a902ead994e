// The crash store's folders: where the per-user folders for crash reports
// and minidumps are, created on demand, and the UTF-16 to UTF-8 conversion
// used for their paths. What goes into them is report_file's and
// minidump_file's.
//
// Nothing here throws or reports a filesystem failure: a crash handler and a
// method handler both call in, and neither can do anything useful with one.
// When memory runs out, each function answers an empty path or text.
//
// Folders of any length work: every file call goes through LongPathForm.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include <winutil/utf8.h>

namespace tessary_error_sdk {

inline constexpr wchar_t kCrashLogFolderName[] = L"tessary_crash_logs";
inline constexpr wchar_t kMinidumpFolderName[] = L"minidumps";

// The user's local application data folder, looked up afresh each time;
// "LOCALAPPDATA" when the known folder cannot be found, else "." (so the
// store lands in the current directory).
// Empty only when memory ran out.
std::wstring GetLocalAppDataPath() noexcept;

// Both folders of the store, for one capture: looked up once and handed to
// each artefact's writer.
struct CrashStore {
  std::wstring report_folder;
  std::wstring minidump_folder;
};

// Looks the folders up once and creates them, as GetCrashLogDirectory and
// GetMinidumpDirectory do. A path is empty only when memory ran out.
CrashStore ResolveCrashStore() noexcept;

// The crash report folder's path, without creating it. Empty only when
// memory ran out.
std::wstring CrashLogDirectoryPath() noexcept;

// The crash report folder and its minidump sub-folder, created with any
// missing parents; the path is answered even when creation failed. Empty
// only when memory ran out: a caller must not join names to it then.
std::wstring GetCrashLogDirectory() noexcept;
std::wstring GetMinidumpDirectory() noexcept;

// The store's paths go to the Dart program and into reports as UTF-8.
using winutil::WideToUtf8;

// The known-folder lookup (SHGetKnownFolderPath's shape), replaceable
// because no test can make the real one fail. Null restores the real call.
using KnownFolderLookup = HRESULT(WINAPI*)(const GUID& id, DWORD flags, HANDLE token, PWSTR* path);
void SetKnownFolderLookupForTesting(KnownFolderLookup lookup);

}  // namespace tessary_error_sdk
