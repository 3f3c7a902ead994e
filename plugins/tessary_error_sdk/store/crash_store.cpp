#include "crash_store.h"

#include <shlobj.h>

#include <new>
#include <utility>

#include <winutil/environment.h>
#include <winutil/unique_resource.h>

#include "long_path.h"

namespace tessary_error_sdk {
namespace {

KnownFolderLookup g_known_folder_lookup = nullptr;

HRESULT LookUpKnownFolder(REFKNOWNFOLDERID id, PWSTR* path) {
  if (g_known_folder_lookup != nullptr) return g_known_folder_lookup(id, 0, nullptr, path);
  return ::SHGetKnownFolderPath(id, 0, nullptr, path);
}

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

std::wstring CrashLogDirectoryPath() noexcept {
  try {
    const std::wstring root = GetLocalAppDataPath();
    if (root.empty()) return std::wstring();
    return root + L"\\" + kCrashLogFolderName;
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

CrashStore ResolveCrashStore() noexcept {
  CrashStore store;
  try {
    store.report_folder = CrashLogDirectoryPath();
    if (store.report_folder.empty()) return store;
    store.minidump_folder = store.report_folder + L"\\" + kMinidumpFolderName;
    // The minidump folder's creation makes its parent, the report folder.
    store.minidump_folder = CreateFolder(std::move(store.minidump_folder));
  } catch (const std::bad_alloc&) {
    store.minidump_folder.clear();
  }
  return store;
}

std::wstring GetCrashLogDirectory() noexcept {
  std::wstring path = CrashLogDirectoryPath();
  return path.empty() ? path : CreateFolder(std::move(path));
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

void SetKnownFolderLookupForTesting(KnownFolderLookup lookup) { g_known_folder_lookup = lookup; }

}  // namespace tessary_error_sdk
