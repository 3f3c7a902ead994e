#include "crash_store.h"

#include <shlobj.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include <winutil/environment.h>
#include <winutil/unique_resource.h>

namespace tessary_error_sdk {

// Long paths.

namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::wstring();
  full.resize(length);
  return full;
}

std::wstring LongPathForm(std::wstring_view path) {
  std::wstring given(path);
  if (given.size() < kLongPathThreshold || StartsWith(given, L"\\\\?\\") ||
      StartsWith(given, L"\\\\.\\")) {
    return given;
  }
  const std::wstring full = FullPath(given);
  if (full.empty()) return given;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The folders.

namespace {

// Creates `folder` (in LongPathForm) and its missing parents, stopping at
// the first level that exists or cannot be made.
bool CreateFolderTree(const std::wstring& folder) {
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return true;
  if (error != ERROR_PATH_NOT_FOUND) return false;
  std::size_t end = folder.size();
  while (end > 0 && IsPathSeparator(folder[end - 1])) --end;
  while (end > 0 && !IsPathSeparator(folder[end - 1])) --end;
  while (end > 0 && IsPathSeparator(folder[end - 1])) --end;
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

}  // namespace

std::wstring GetLocalAppDataPath(const PlatformCalls& calls) noexcept {
  try {
    PWSTR raw = nullptr;
    const HRESULT hr = calls.known_folder_lookup(FOLDERID_LocalAppData, 0, nullptr, &raw);
    // The buffer is the caller's to free even when the lookup fails.
    winutil::UniqueCoTaskMem<wchar_t> known_folder(raw);
    if (SUCCEEDED(hr) && known_folder) return known_folder.get();

    return winutil::ReadEnvironmentVariable(L"LOCALAPPDATA").value_or(L".");
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

std::wstring CrashLogDirectoryPath(const PlatformCalls& calls) noexcept {
  try {
    const std::wstring root = GetLocalAppDataPath(calls);
    if (root.empty()) return std::wstring();
    return root + L"\\" + kCrashLogFolderName;
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

CrashStore ResolveCrashStore(const PlatformCalls& calls) noexcept {
  CrashStore store;
  try {
    store.report_folder = CrashLogDirectoryPath(calls);
    if (store.report_folder.empty()) return store;
    store.minidump_folder = store.report_folder + L"\\" + kMinidumpFolderName;
    // The minidump folder's creation makes its parent, the report folder.
    store.minidump_folder = CreateFolder(std::move(store.minidump_folder));
  } catch (const std::bad_alloc&) {
    store.minidump_folder.clear();
  }
  return store;
}

std::wstring GetCrashLogDirectory(const PlatformCalls& calls) noexcept {
  std::wstring path = CrashLogDirectoryPath(calls);
  return path.empty() ? path : CreateFolder(std::move(path));
}

std::wstring GetMinidumpDirectory(const PlatformCalls& calls) noexcept {
  try {
    const std::wstring root = GetLocalAppDataPath(calls);
    if (root.empty()) return std::wstring();
    return CreateFolder(root + L"\\" + kCrashLogFolderName + L"\\" + kMinidumpFolderName);
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

// The regular files of a folder.

namespace {

// What a symbolic link (or other reparse point) leads to, as a regular file;
// false for a folder, a dangling link or one that cannot be opened.
bool ResolveLink(const std::wstring& path, std::uint64_t* last_write) {
  winutil::UniqueFileHandle target(::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!target || !::GetFileInformationByHandle(target.get(), &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  *last_write = FileTimeTicks(info.ftLastWriteTime);
  return true;
}

}  // namespace

// The listing's own records carry the full-precision write time, so no file
// is opened for it.
bool ForEachRegularFile(const std::wstring& folder,
                        const std::function<void(RegularFile&&)>& visit) {
  if (folder.empty()) return false;  // never the drive's root by accident
  std::wstring prefix = folder;
  if (!IsPathSeparator(prefix.back())) prefix += L'\\';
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
    RegularFile file{LongPathForm(prefix + data.cFileName), name,
                     FileTimeTicks(data.ftLastWriteTime)};
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !ResolveLink(file.path, &file.last_write)) {
      continue;
    }
    visit(std::move(file));
  } while (::FindNextFileW(listing.get(), &data));
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

bool DeleteStoredFile(const std::wstring& path) noexcept {
  if (::DeleteFileW(path.c_str())) return true;
  if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  if (!::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
  if (::DeleteFileW(path.c_str())) return true;
  // Still in use: it stays as it was found.
  ::SetFileAttributesW(path.c_str(), attributes);
  return false;
}

void PruneOldFiles(const std::wstring& folder, std::size_t keep) noexcept {
  try {
    struct Candidate {
      std::uint64_t last_write;
      std::wstring path;
    };
    std::vector<Candidate> files;
    const bool complete = ForEachRegularFile(folder, [&files](RegularFile&& file) {
      files.push_back(Candidate{file.last_write, std::move(file.path)});
    });
    if (!complete || files.size() <= keep) return;

    std::sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) {
      return a.last_write != b.last_write ? a.last_write < b.last_write : a.path < b.path;
    });
    for (std::size_t i = 0; i < files.size() - keep; ++i) DeleteStoredFile(files[i].path);
  } catch (const std::bad_alloc&) {
    // Nothing was deleted: the list is built whole before the first deletion.
  }
}

}  // namespace tessary_error_sdk
