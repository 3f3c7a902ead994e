#include "crash_report.h"

#include <charconv>
#include <cstring>
#include <ctime>
#include <new>

#include <winutil/get_function.h>
#include <winutil/unique_resource.h>

#include "crash_store.h"
#include "long_path.h"
#include "report_builder.h"

namespace tessary_error_sdk {
namespace {

SystemClock g_system_clock = nullptr;
MemoryStatusQuery g_memory_status_query = nullptr;
FileWriter g_file_writer = nullptr;

// FILETIME counts from 1601; the report's times count from 1970.
constexpr std::uint64_t kFileTimeTo1970 = 116444736000000000ULL;
constexpr std::uint64_t kTicksPerMillisecond = 10000;
constexpr std::uint64_t kTicksPerSecond = 10000000;

std::uint64_t ReadSystemClock() {
  if (g_system_clock != nullptr) return g_system_clock();
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return ticks - kFileTimeTo1970;
}

BOOL QueryMemoryStatus(MEMORYSTATUSEX* status) {
  if (g_memory_status_query != nullptr) return g_memory_status_query(status);
  return ::GlobalMemoryStatusEx(status);
}

template <typename Integer>
std::string Decimal(Integer value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof(digits), value);
  return std::string(digits, result.ptr);
}

// The text up to the first zero byte, so a failed call that left the
// cleared buffer untouched reads as empty.
template <std::size_t N>
std::string UpToZero(const char (&buffer)[N]) {
  // strnlen stops at N, so a buffer filled without a zero is not read past its end.
  return std::string(buffer, strnlen(buffer, N));
}

std::string ReadComputerName() {
  // A NetBIOS computer name has at most 15 characters, which leaves one for the zero.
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

// The ntdll routine answers the true version, unlike GetVersionEx, which
// answers what the manifest claims.
using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOEXW*);
// Both structures pass their own size to the system, so a packing change that altered their layout
// has to stop the build.
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(MEMORYSTATUSEX) == 64);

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
    const FileWriter write = g_file_writer != nullptr ? g_file_writer : &::WriteFile;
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

std::string BuildReport(const std::string& id, const std::string& message, const std::string& stack,
                        const std::string& minidump_path, DWORD thread_id) {
  ReportBuilder report;
  // The id is all digits and the time adds only '-', 'T', ':' and '.', so neither holds a
  // character JSON would escape.
  report.Verbatim("id", id);
  report.Verbatim("time", FormatLocalTimestamp());
  report.String("message", message);
  report.String("stack", stack);
  report.Bool("isCrash", true);
  report.Number("processId", ::GetCurrentProcessId());
  report.Number("threadId", thread_id);
  if (!minidump_path.empty()) report.String("minidumpPath", minidump_path);
  report.BeginObject("device");
  report.String("platform", "windows");
  report.String("osVersion", GetOsVersionString());
  report.String("computerName", ReadComputerName());
  report.String("userName", ReadUserName());
  report.String("memoryInfo", GetMemoryInfoString());
  report.EndObject();
  return report.Finish();
}

}  // namespace

void WriteCrashReport(const std::string& message, const std::string& stack,
                      const std::string& minidump_path, DWORD thread_id) noexcept {
  std::wstring folder;
  try {
    const std::string id = Decimal(ReadSystemClock() / kTicksPerMillisecond);
    // A text that could not be made (the time, the version) is empty in
    // the report: a report with a gap beats none.
    const std::string text = BuildReport(id, message, stack, minidump_path, thread_id);
    folder = GetCrashLogDirectory();
    if (!folder.empty()) {
      const std::wstring wide_id(id.begin(), id.end());  // digits only
      WriteWholeFile(LongPathForm(folder + L"\\" + wide_id + L"_" + wide_id + L".json"), text);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory before the file was written: no report.
  }
  // Even after a failed write: the folder must not grow without bound.
  if (folder.empty()) folder = GetCrashLogDirectory();
  if (!folder.empty()) PruneOldFiles(folder, kMaxStoredReports);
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

std::string FormatLocalTimestamp() noexcept {
  // One reading gives both parts, so the milliseconds belong to the printed second.
  const std::uint64_t ticks = ReadSystemClock();
  const __time64_t seconds = static_cast<__time64_t>(ticks / kTicksPerSecond);
  const unsigned milliseconds =
      static_cast<unsigned>((ticks % kTicksPerSecond) / kTicksPerMillisecond);

  std::tm local = {};
  _localtime64_s(&local, &seconds);
  char text[32] = {};
  // Room is left for the milliseconds.
  const std::size_t length = std::strftime(text, sizeof(text) - 4, "%Y-%m-%dT%H:%M:%S", &local);
  // strftime wrote 19 characters and the fraction overwrites its zero: 45 ms gives ".045", 23 in
  // all. The string is built from that length, so no new zero is needed.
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
  return "Windows " + Decimal(version.dwMajorVersion) + "." + Decimal(version.dwMinorVersion) +
         " Build " + Decimal(version.dwBuildNumber);
} catch (const std::bad_alloc&) {
  return std::string();
}

std::string GetMemoryInfoString() noexcept try {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  if (!QueryMemoryStatus(&status)) return "Unknown";
  return "MemoryLoad=" + Decimal(status.dwMemoryLoad) +
         "%, TotalPhys=" + Decimal(status.ullTotalPhys >> 20) +
         "MB, AvailPhys=" + Decimal(status.ullAvailPhys >> 20) + "MB";
} catch (const std::bad_alloc&) {
  return std::string();
}

void SetSystemClockForTesting(SystemClock clock) { g_system_clock = clock; }
void SetMemoryStatusQueryForTesting(MemoryStatusQuery query) { g_memory_status_query = query; }
void SetFileWriterForTesting(FileWriter writer) { g_file_writer = writer; }

}  // namespace tessary_error_sdk
