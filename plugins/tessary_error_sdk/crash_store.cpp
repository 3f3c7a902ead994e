#include "crash_store.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <winutil/environment.h>
#include <winutil/unique_resource.h>
#include <winutil/utf8.h>

namespace tessary_error_sdk {
namespace fs = std::filesystem;

namespace {

KnownFolderLookup g_known_folder_lookup = nullptr;
MinidumpWriter g_minidump_writer = nullptr;

HRESULT LookUpKnownFolder(REFKNOWNFOLDERID id, PWSTR* path) {
  if (g_known_folder_lookup != nullptr) return g_known_folder_lookup(id, 0, nullptr, path);
  return ::SHGetKnownFolderPath(id, 0, nullptr, path);
}

std::wstring CreateFolder(std::wstring path) {
  std::error_code ignored;
  fs::create_directories(fs::path(path), ignored);
  return path;
}

// Regular files of `folder` (not descending), following symbolic links.
// Answers false when the listing could not be opened or stopped early.
template <typename Visit>
bool ForEachRegularFile(const std::wstring& folder, Visit visit) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code status_ec;
    if (it->is_regular_file(status_ec) && !status_ec) visit(*it);
  }
  return !ec;
}

}  // namespace

std::wstring GetLocalAppDataPath() {
  PWSTR raw = nullptr;
  HRESULT hr = LookUpKnownFolder(FOLDERID_LocalAppData, &raw);
  // The buffer is the caller's to free even when the lookup fails.
  winutil::UniqueCoTaskMem<wchar_t> known_folder(raw);
  if (SUCCEEDED(hr) && known_folder) return known_folder.get();

  return winutil::ReadEnvironmentVariable(L"LOCALAPPDATA").value_or(L".");
}

std::wstring GetCrashLogDirectory() {
  return CreateFolder(GetLocalAppDataPath() + L"\\" + kCrashLogFolderName);
}

std::wstring GetMinidumpDirectory() {
  return CreateFolder(GetLocalAppDataPath() + L"\\" + kCrashLogFolderName + L"\\" +
                      kMinidumpFolderName);
}

bool WriteMinidump(const std::wstring& path, const MINIDUMP_EXCEPTION_INFORMATION* exception) {
  winutil::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  // The API takes a non-const pointer but only reads through it.
  auto* exception_param = const_cast<MINIDUMP_EXCEPTION_INFORMATION*>(exception);
  const MinidumpWriter write =
      g_minidump_writer != nullptr ? g_minidump_writer : &::MiniDumpWriteDump;
  return write(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(), kMinidumpType,
               exception_param, nullptr, nullptr) != FALSE;
}

void PruneOldFiles(const std::wstring& folder, std::size_t keep) {
  std::error_code ec;
  if (!fs::exists(fs::path(folder), ec) || ec) return;

  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  const bool complete = ForEachRegularFile(folder, [&files](const fs::directory_entry& entry) {
    std::error_code time_ec;
    fs::file_time_type time = entry.last_write_time(time_ec);
    // A file whose time cannot be read goes first.
    if (time_ec) time = fs::file_time_type::min();
    files.emplace_back(time, entry.path());
  });
  if (!complete || files.size() <= keep) return;

  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < files.size() - keep; ++i) {
    std::error_code ignored;
    fs::remove(files[i].second, ignored);
  }
}

std::vector<fs::path> ListStoredReports(const std::wstring& folder) {
  std::vector<fs::path> reports;
  ForEachRegularFile(folder, [&reports](const fs::directory_entry& entry) {
    if (entry.path().extension().native() == L".json") reports.push_back(entry.path());
  });
  return reports;
}

std::string WideToUtf8(std::wstring_view text) { return winutil::Utf16ToUtf8(text); }

void SetKnownFolderLookupForTesting(KnownFolderLookup lookup) { g_known_folder_lookup = lookup; }
void SetMinidumpWriterForTesting(MinidumpWriter writer) { g_minidump_writer = writer; }

}  // namespace tessary_error_sdk
