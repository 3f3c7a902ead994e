#include "stored_files.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include <winutil/unique_resource.h>

#include "crash_clock.h"
#include "long_path.h"

namespace tessary_error_sdk {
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
