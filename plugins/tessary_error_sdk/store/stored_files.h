// The regular files of a store folder: listing them, deleting one, and
// keeping a folder to its newest files. Shared by the report files and the
// minidumps, which differ only in which files count and how many stay.
//
// Folders of any length work: every file call goes through LongPathForm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tessary_error_sdk {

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
