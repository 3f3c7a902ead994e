#include "crash_report.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <string_view>
#include <utility>

#include <winutil/get_function.h>
#include <winutil/unique_resource.h>
#include <winutil/fixed_text.h>

#include "crash_store.h"

namespace tessary_error_sdk {
namespace {

// The text up to the first zero byte, so a failed call that left the
// cleared buffer untouched reads as empty.
template <std::size_t N>
std::string UpToZero(const char (&buffer)[N]) {
  return std::string(buffer, strnlen(buffer, N));
}

}  // namespace

std::string ReadComputerName() {
  char name[16] = {};
  DWORD capacity = sizeof(name);
  ::GetComputerNameA(name, &capacity);
  return UpToZero(name);
}

std::string ReadUserName() {
  char name[256] = {};
  DWORD capacity = sizeof(name);
  ::GetUserNameA(name, &capacity);
  return UpToZero(name);
}

namespace {

// The ntdll routine answers the true version, unlike GetVersionEx, which
// answers what the manifest claims.
using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOEXW*);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(MEMORYSTATUSEX) == 64);

std::string BuildReport(const std::string& id, const std::string& message, const std::string& stack,
                        const std::string& minidump_path, DWORD thread_id,
                        const PlatformCalls& calls) {
  const std::string time = FormatLocalTimestamp(calls);
  const std::string os_version = GetOsVersionString();
  const std::string computer_name = ReadComputerName();
  const std::string user_name = ReadUserName();
  const std::string memory_info = GetMemoryInfoString(calls);
  ReportBuilder report;
  return LayOutReport(
      report, ReportFields{id, time, message, stack, ::GetCurrentProcessId(), thread_id,
                           minidump_path, os_version, computer_name, user_name, memory_info});
}

}  // namespace

void WriteCrashReport(const std::wstring& folder, const std::string& message,
                      const std::string& stack, const std::string& minidump_path, DWORD thread_id,
                      std::uint64_t id_milliseconds, const PlatformCalls& calls) noexcept {
  try {
    const std::string id =
        winutil::NumberText(id_milliseconds != 0 ? id_milliseconds : MillisecondsSince1970(calls));
    // A text that could not be made (the time, the version) is empty in
    // the report: a report with a gap beats none.
    StoreReportFile(folder, id, BuildReport(id, message, stack, minidump_path, thread_id, calls),
                    calls);
    return;
  } catch (const std::bad_alloc&) {
    // Out of memory before the text was whole: no report.
  }
  // Even then: the folder must not grow without bound.
  PruneOldFiles(folder, kMaxStoredReports);
}

std::string EscapeJsonString(std::string_view text) noexcept {
  try {
    std::string escaped;
    escaped.reserve(text.size());
    AppendJsonEscaped(escaped, text);
    return escaped;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

std::string FormatLocalTimestamp(const PlatformCalls& calls) noexcept {
  const std::uint64_t ticks = ReadSystemClock(calls);
  const __time64_t seconds = static_cast<__time64_t>(ticks / kTicksPerSecond);
  const unsigned milliseconds =
      static_cast<unsigned>((ticks % kTicksPerSecond) / kTicksPerMillisecond);

  std::tm local = {};
  _localtime64_s(&local, &seconds);
  char text[32] = {};
  // Room is left for the milliseconds.
  const std::size_t length = std::strftime(text, sizeof(text) - 4, "%Y-%m-%dT%H:%M:%S", &local);
  text[length] = '.';
  text[length + 1] = static_cast<char>('0' + milliseconds / 100);
  text[length + 2] = static_cast<char>('0' + milliseconds / 10 % 10);
  text[length + 3] = static_cast<char>('0' + milliseconds % 10);
  try {
    return std::string(text, length + 4);
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

std::string GetOsVersionString() noexcept try {
  auto rtl_get_version = winutil::GetFunction<RtlGetVersionFunction>(
      ::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  if (rtl_get_version == nullptr) return "Windows (unknown version)";
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  rtl_get_version(&version);
  return "Windows " + winutil::NumberText(version.dwMajorVersion) + "." +
         winutil::NumberText(version.dwMinorVersion) + " Build " +
         winutil::NumberText(version.dwBuildNumber);
} catch (const std::bad_alloc&) {
  return std::string();
}

void AppendMemoryInfo(winutil::TextBuffer& out, const PlatformCalls& calls) noexcept {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  if (!calls.memory_status_query(&status)) {
    out.Append("Unknown");
    return;
  }
  out.Append("MemoryLoad=").AppendNumber(status.dwMemoryLoad);
  out.Append("%, TotalPhys=").AppendNumber(status.ullTotalPhys >> 20);
  out.Append("MB, AvailPhys=").AppendNumber(status.ullAvailPhys >> 20).Append("MB");
}

std::string GetMemoryInfoString(const PlatformCalls& calls) noexcept try {
  winutil::FixedText<128> text;
  AppendMemoryInfo(text, calls);
  return std::string(text.view());
} catch (const std::bad_alloc&) {
  return std::string();
}

// The stored reports.

namespace {

// Writes `bytes` to `path` through a ".partial" file that is renamed only
// when the whole text was written and flushed; a failed write removes it.
void WriteWholeFile(const std::wstring& path, const std::string& bytes,
                    const PlatformCalls& calls) {
  const std::wstring partial = path + L".partial";
  bool complete = false;
  {
    winutil::UniqueFileHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    complete = calls.file_writer(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                 &written, nullptr) &&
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

void StoreReportFile(const std::wstring& folder, const std::string& id, const std::string& text,
                     const PlatformCalls& calls) noexcept {
  if (folder.empty()) return;
  try {
    const std::wstring wide_id(id.begin(), id.end());  // digits only
    WriteWholeFile(LongPathForm(folder + L"\\" + wide_id + L"_" + wide_id + L".json"), text, calls);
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

std::vector<std::string> ReadStoredReports(const PlatformCalls& calls) {
  // Empty only when memory ran out: no folder means no answer, not "none".
  const std::wstring folder = GetCrashLogDirectory(calls);
  if (folder.empty()) throw std::bad_alloc();
  std::vector<std::string> reports;
  for (const std::wstring& path : ListReports(folder)) {
    std::string raw;
    if (ReadWholeFile(path, &raw)) reports.push_back(std::move(raw));
  }
  return reports;
}

void ClearStoredReports(const PlatformCalls& calls) noexcept {
  for (const std::wstring& path : ListStoredReports(GetCrashLogDirectory(calls))) {
    DeleteStoredFile(path);
  }
}

}  // namespace tessary_error_sdk
