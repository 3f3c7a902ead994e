#include "crash_report.h"

#include <charconv>
#include <cstring>
#include <ctime>

#include <winutil/get_function.h>
#include <winutil/unique_resource.h>

#include "crash_store.h"

namespace tessary_error_sdk {
namespace {

SystemClock g_system_clock = nullptr;
MemoryStatusQuery g_memory_status_query = nullptr;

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
  return std::string(buffer, strnlen(buffer, N));
}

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

// The ntdll routine answers the true version, unlike GetVersionEx, which
// answers what the manifest claims.
using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOEXW*);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(MEMORYSTATUSEX) == 64);

class ReportBuilder {
 public:
  void Open() { text_ += "{\n"; }
  void Close() { text_ += "}\n"; }
  void BeginObject(const char* key) {
    Key(key) += "{\n";
    ++depth_;
  }
  // The object is always the report's last member: no comma.
  void EndObject() {
    --depth_;
    Indent() += "}\n";
  }
  void Raw(const char* key, std::string_view value, bool last = false) {
    Key(key) += value;
    text_ += last ? "\n" : ",\n";
  }
  void String(const char* key, std::string_view escaped_value, bool last = false) {
    Key(key) += '"';
    text_ += escaped_value;
    text_ += last ? "\"\n" : "\",\n";
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string& Indent() { return text_.append(static_cast<std::size_t>(depth_) * 2, ' '); }
  std::string& Key(const char* key) {
    Indent() += '"';
    text_ += key;
    return text_ += "\": ";
  }

  std::string text_;
  int depth_ = 1;
};

void WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  winutil::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void WriteCrashReport(const std::string& message, const std::string& stack,
                      const std::string& minidump_path) {
  const std::string id = Decimal(ReadSystemClock() / kTicksPerMillisecond);

  ReportBuilder report;
  report.Open();
  report.String("id", id);
  report.String("time", FormatLocalTimestamp());
  report.String("message", EscapeJsonString(message));
  report.String("stack", EscapeJsonString(stack));
  report.Raw("isCrash", "true");
  report.Raw("processId", Decimal(::GetCurrentProcessId()));
  report.Raw("threadId", Decimal(::GetCurrentThreadId()));
  if (!minidump_path.empty()) report.String("minidumpPath", EscapeJsonString(minidump_path));
  report.BeginObject("device");
  report.String("platform", "windows");
  report.String("osVersion", EscapeJsonString(GetOsVersionString()));
  report.String("computerName", EscapeJsonString(ReadComputerName()));
  report.String("userName", EscapeJsonString(ReadUserName()));
  report.String("memoryInfo", EscapeJsonString(GetMemoryInfoString()), /*last=*/true);
  report.EndObject();
  report.Close();

  const std::wstring folder = GetCrashLogDirectory();
  const std::wstring wide_id(id.begin(), id.end());  // digits only
  WriteWholeFile(folder + L"\\" + wide_id + L"_" + wide_id + L".json", report.Take());
  // Even after a failed write: the folder must not grow without bound.
  PruneOldFiles(folder, kMaxStoredReports);
}

std::string EscapeJsonString(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\b':
        escaped += "\\b";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\f':
        escaped += "\\f";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      default:
        if (byte < 0x20) {
          escaped += "\\u00";
          escaped += kHexDigits[byte >> 4];
          escaped += kHexDigits[byte & 0xF];
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string FormatLocalTimestamp() {
  const std::uint64_t ticks = ReadSystemClock();
  const __time64_t seconds = static_cast<__time64_t>(ticks / kTicksPerSecond);
  const unsigned milliseconds =
      static_cast<unsigned>((ticks % kTicksPerSecond) / kTicksPerMillisecond);

  std::tm local = {};
  _localtime64_s(&local, &seconds);
  char text[32] = {};
  const std::size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
  std::string timestamp(text, length);
  timestamp += '.';
  timestamp += static_cast<char>('0' + milliseconds / 100);
  timestamp += static_cast<char>('0' + milliseconds / 10 % 10);
  timestamp += static_cast<char>('0' + milliseconds % 10);
  return timestamp;
}

std::string GetOsVersionString() {
  auto rtl_get_version = winutil::GetFunction<RtlGetVersionFunction>(
      ::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  if (rtl_get_version == nullptr) return "Windows (unknown version)";
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  rtl_get_version(&version);
  return "Windows " + Decimal(version.dwMajorVersion) + "." + Decimal(version.dwMinorVersion) +
         " Build " + Decimal(version.dwBuildNumber);
}

std::string GetMemoryInfoString() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  if (!QueryMemoryStatus(&status)) return "Unknown";
  return "MemoryLoad=" + Decimal(status.dwMemoryLoad) +
         "%, TotalPhys=" + Decimal(status.ullTotalPhys >> 20) +
         "MB, AvailPhys=" + Decimal(status.ullAvailPhys >> 20) + "MB";
}

void SetSystemClockForTesting(SystemClock clock) { g_system_clock = clock; }
void SetMemoryStatusQueryForTesting(MemoryStatusQuery query) { g_memory_status_query = query; }

}  // namespace tessary_error_sdk
