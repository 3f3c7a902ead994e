#include "crash_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include <winutil/environment.h>
#include <winutil/unique_resource.h>
#include <winutil/utf8.h>

#include "long_path.h"
#include "symbol_session.h"

namespace tessary_error_sdk {
namespace fs = std::filesystem;

namespace {

KnownFolderLookup g_known_folder_lookup = nullptr;
MinidumpWriter g_minidump_writer = nullptr;

HRESULT LookUpKnownFolder(REFKNOWNFOLDERID id, PWSTR* path) {
  if (g_known_folder_lookup != nullptr) return g_known_folder_lookup(id, 0, nullptr, path);
  return ::SHGetKnownFolderPath(id, 0, nullptr, path);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Creates `folder` (in LongPathForm) and its missing parents, stopping at
// the first level that exists or cannot be made.
bool CreateFolderTree(const std::wstring& folder) {
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return true;
  if (error != ERROR_PATH_NOT_FOUND) return false;
  std::size_t end = folder.size();
  while (end > 0 && IsSeparator(folder[end - 1])) --end;
  while (end > 0 && !IsSeparator(folder[end - 1])) --end;
  while (end > 0 && IsSeparator(folder[end - 1])) --end;
  // No parent left, or only a root such as "C:" or "\\?\C:": nothing to make.
  if (end == 0 || folder[end - 1] == L':' || folder[end - 1] == L'?') return false;
  return CreateFolderTree(folder.substr(0, end)) && ::CreateDirectoryW(folder.c_str(), nullptr);
}

// Answers `path` after trying to create it; empty when memory ran out.
std::wstring CreateFolder(std::wstring path) noexcept {
  try {
    CreateFolderTree(LongPathForm(path));
    return path;
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

std::uint64_t Ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct RegularFile {
  std::wstring path;         // the folder as given and the name, in LongPathForm
  std::wstring_view name;    // valid during the visit only
  std::uint64_t last_write;  // 100-ns units, as the file system keeps it
};

// What a symbolic link (or other reparse point) leads to, as a regular file;
// false for a folder, a dangling link or one that cannot be opened.
bool ResolveLink(const std::wstring& path, std::uint64_t* last_write) {
  winutil::UniqueFileHandle target(::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!target || !::GetFileInformationByHandle(target.get(), &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  *last_write = Ticks(info.ftLastWriteTime);
  return true;
}

// Calls `visit` with each regular file of `folder` (not descending,
// symbolic links followed), in listing order. The listing's own records
// carry the full-precision write time, so no file is opened for it. Answers
// false when the listing could not be opened or stopped early.
template <typename Visit>
bool ForEachRegularFile(const std::wstring& folder, Visit visit) {
  if (folder.empty()) return false;  // never the drive's root by accident
  std::wstring prefix = folder;
  if (!IsSeparator(prefix.back())) prefix += L'\\';
  WIN32_FIND_DATAW data = {};
  winutil::UniqueFindHandle listing(::FindFirstFileExW(LongPathForm(prefix + L'*').c_str(),
                                                       FindExInfoBasic, &data,
                                                       FindExSearchNameMatch, nullptr, 0));
  if (!listing) return false;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L".." || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    RegularFile file{LongPathForm(prefix + data.cFileName), name, Ticks(data.ftLastWriteTime)};
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !ResolveLink(file.path, &file.last_write)) {
      continue;
    }
    visit(std::move(file));
  } while (::FindNextFileW(listing.get(), &data));
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

// The extension rule of the report listing: from the last dot on, and none
// when that dot opens the name.
bool HasJsonExtension(std::wstring_view name) {
  const std::size_t dot = name.rfind(L'.');
  return dot != std::wstring_view::npos && dot != 0 && name.substr(dot) == L".json";
}

}  // namespace

std::wstring GetLocalAppDataPath() noexcept {
  try {
    PWSTR raw = nullptr;
    HRESULT hr = LookUpKnownFolder(FOLDERID_LocalAppData, &raw);
    // The buffer is the caller's to free even when the lookup fails.
    winutil::UniqueCoTaskMem<wchar_t> known_folder(raw);
    if (SUCCEEDED(hr) && known_folder) return known_folder.get();

    return winutil::ReadEnvironmentVariable(L"LOCALAPPDATA").value_or(L".");
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

std::wstring GetCrashLogDirectory() noexcept {
  try {
    const std::wstring root = GetLocalAppDataPath();
    if (root.empty()) return std::wstring();
    return CreateFolder(root + L"\\" + kCrashLogFolderName);
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

std::wstring GetMinidumpDirectory() noexcept {
  try {
    const std::wstring root = GetLocalAppDataPath();
    if (root.empty()) return std::wstring();
    return CreateFolder(root + L"\\" + kCrashLogFolderName + L"\\" + kMinidumpFolderName);
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

bool WriteMinidump(const std::wstring& path,
                   const MINIDUMP_EXCEPTION_INFORMATION* exception) noexcept {
  winutil::UniqueFileHandle file;
  try {
    file.reset(::CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!file) return false;
  // With no symbol session open, Wine's writer opens one itself that
  // enumerates every module and copies each function's unwind record into
  // the dump: 5-11 s and 800 KiB with the host's modules, where a session
  // that enumerates nothing gives 0.5 s and the same thread, module and
  // exception streams. On Windows the session changes nothing. A session
  // already open (the walker's, when a fault interrupts it) is used as is.
  const SymbolSession session(/*invade_process=*/false);
  // The API takes a non-const pointer but only reads through it.
  auto* exception_param = const_cast<MINIDUMP_EXCEPTION_INFORMATION*>(exception);
  const MinidumpWriter write =
      g_minidump_writer != nullptr ? g_minidump_writer : &::MiniDumpWriteDump;
  return write(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(), kMinidumpType,
               exception_param, nullptr, nullptr) != FALSE;
}

void PruneOldFiles(const std::wstring& folder, std::size_t keep) noexcept {
  try {
    struct Candidate {
      std::uint64_t last_write;
      std::wstring path;
    };
    std::vector<Candidate> files;
    const bool complete = ForEachRegularFile(folder, [&files](RegularFile file) {
      files.push_back(Candidate{file.last_write, std::move(file.path)});
    });
    if (!complete || files.size() <= keep) return;

    std::sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) {
      return a.last_write != b.last_write ? a.last_write < b.last_write : a.path < b.path;
    });
    for (std::size_t i = 0; i < files.size() - keep; ++i) ::DeleteFileW(files[i].path.c_str());
  } catch (const std::bad_alloc&) {
    // Nothing was deleted: the list is built whole before the first deletion.
  }
}

std::vector<fs::path> ListStoredReports(const std::wstring& folder) noexcept {
  std::vector<fs::path> reports;
  try {
    ForEachRegularFile(folder, [&reports](RegularFile file) {
      if (HasJsonExtension(file.name)) reports.emplace_back(std::move(file.path));
    });
    return reports;
  } catch (const std::bad_alloc&) {
    return std::vector<fs::path>();
  }
}

std::string WideToUtf8(std::wstring_view text) noexcept {
  try {
    return winutil::Utf16ToUtf8(text);
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

void SetKnownFolderLookupForTesting(KnownFolderLookup lookup) { g_known_folder_lookup = lookup; }
void SetMinidumpWriterForTesting(MinidumpWriter writer) { g_minidump_writer = writer; }

}  // namespace tessary_error_sdk
