#include "report_file.h"

#include <new>
#include <string_view>
#include <utility>

#include <winutil/unique_resource.h>

#include "crash_store.h"
#include "platform_calls.h"

namespace tessary_error_sdk {
namespace {

// Writes `bytes` to `path` through a ".partial" file that is renamed only
// when the whole text was written and flushed; a failed write removes it.
void WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  const std::wstring partial = path + L".partial";
  bool complete = false;
  {
    winutil::UniqueFileHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const FileWriter replaced = PlatformCallsReplaced().file_writer.load();
    const FileWriter write = replaced != nullptr ? replaced : &::WriteFile;
    DWORD written = 0;
    complete =
        write(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && ::FlushFileBuffers(file.get());
  }
  if (!complete || !::MoveFileExW(partial.c_str(), path.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(partial.c_str());
  }
}

// The whole file, read shared with writers (a report may be being written
// this moment); false when it cannot be opened or read.
bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
  winutil::UniqueFileHandle file(::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  // Reads until a read comes back short, which for a file is its end: a
  // report (a few KiB) takes one read. Under Wine every call is a server
  // round trip, so no size query first.
  constexpr std::size_t kChunk = 64 * 1024;
  std::string content;
  for (;;) {
    const std::size_t used = content.size();
    content.resize(used + kChunk);
    DWORD read = 0;
    if (!::ReadFile(file.get(), content.data() + used, static_cast<DWORD>(kChunk), &read,
                    nullptr)) {
      return false;
    }
    content.resize(used + read);
    if (read < kChunk) break;
  }
  *bytes = std::move(content);
  return true;
}

// The extension rule of the report listing: from the last dot on, and none
// when that dot opens the name.
bool HasJsonExtension(std::wstring_view name) {
  const std::size_t dot = name.rfind(L'.');
  return dot != std::wstring_view::npos && dot != 0 && name.substr(dot) == L".json";
}

// ListStoredReports, throwing std::bad_alloc when memory runs out.
std::vector<std::wstring> ListReports(const std::wstring& folder) {
  std::vector<std::wstring> reports;
  ForEachRegularFile(folder, [&reports](RegularFile&& file) {
    if (HasJsonExtension(file.name)) reports.push_back(std::move(file.path));
  });
  return reports;
}

}  // namespace

void StoreReportFile(const std::wstring& folder, const std::string& id,
                     const std::string& text) noexcept {
  if (folder.empty()) return;
  try {
    const std::wstring wide_id(id.begin(), id.end());  // digits only
    WriteWholeFile(LongPathForm(folder + L"\\" + wide_id + L"_" + wide_id + L".json"), text);
  } catch (const std::bad_alloc&) {
    // Out of memory before the file was written: no report.
  }
  // Even after a failed write: the folder must not grow without bound.
  PruneOldFiles(folder, kMaxStoredReports);
}

std::vector<std::wstring> ListStoredReports(const std::wstring& folder) noexcept {
  try {
    return ListReports(folder);
  } catch (const std::bad_alloc&) {
    return std::vector<std::wstring>();
  }
}

std::vector<std::string> ReadStoredReports() {
  // Empty only when memory ran out: no folder means no answer, not "none".
  const std::wstring folder = GetCrashLogDirectory();
  if (folder.empty()) throw std::bad_alloc();
  std::vector<std::string> reports;
  for (const std::wstring& path : ListReports(folder)) {
    std::string raw;
    if (ReadWholeFile(path, &raw)) reports.push_back(std::move(raw));
  }
  return reports;
}

void ClearStoredReports() noexcept {
  for (const std::wstring& path : ListStoredReports(GetCrashLogDirectory())) {
    DeleteStoredFile(path);
  }
}

}  // namespace tessary_error_sdk
