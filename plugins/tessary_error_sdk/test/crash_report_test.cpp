#include "crash_report.h"

#include <windows.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crash_store.h"
#include "platform_calls.h"
#include "temp_store.h"
#include "text_lines.h"

namespace tessary_error_sdk {
namespace {

namespace fs = std::filesystem;

// Holds std::string rather than C strings because one input is a single zero byte, which a C
// string would take for its end.
struct EscapeCase {
  std::string input;
  std::string output;
};

TEST(EscapeJsonStringTest, EscapesByByteClass) {
  const EscapeCase cases[] = {
      {"\b", "\\b"},
      {"\t", "\\t"},
      {"\n", "\\n"},
      {"\f", "\\f"},
      {"\r", "\\r"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x01", "\\u0001"},
      {"\x0b", "\\u000b"},
      {"\x1b", "\\u001b"},
      {"\x1f", "\\u001f"},
      {" ~/'", " ~/'"},
      {"\x7f", "\x7f"},
      {"\xC3\x84\xE2\x82\xAC\xFF", "\xC3\x84\xE2\x82\xAC\xFF"},  // UTF-8 and byte 255 intact
      {"say \"C:\\x\"\ttab", "say \\\"C:\\\\x\\\"\\ttab"},
      {"", ""},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(EscapeJsonString(c.input), c.output) << c.input;
}

TEST(EscapeJsonStringTest, EveryPrintableAndHighBytePassesUnchanged) {
  // The counter is an int because a char could not reach 256 and the loop would not end. The two
  // bytes skipped below are the printable ones that do get a backslash.
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == '"' || byte == '\\') continue;
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(EscapeJsonString(one), one) << byte;
  }
}

// A clock that stands still at a moment chosen by the test.
std::uint64_t g_fixed_ticks = 0;
void WINAPI FixedClock(LPFILETIME now) { *now = TicksFileTime(g_fixed_ticks + kFileTimeTo1970); }

// 100-ns ticks since 1970 at the given local wall-clock time, plus `ticks`.
std::uint64_t LocalTimeTicks(int year, int month, int day, int hour, int minute, int second,
                             std::uint64_t ticks) {
  std::tm local = {};
  // std::tm counts years from 1900 and months from 0, so February 2026 is stored as 126 and 1.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets the runtime work out whether daylight saving applies on that date; a
  // fixed 0 could shift the result by an hour in summer.
  local.tm_isdst = -1;
  // One second is 10,000,000 ticks of 100 ns.
  return static_cast<std::uint64_t>(_mktime64(&local)) * 10000000ULL + ticks;
}

BOOL WINAPI FailingMemoryStatus(LPMEMORYSTATUSEX) { return FALSE; }

std::string ComputerName() {
  // A NetBIOS computer name has at most 15 characters, which leaves one for the terminator.
  char name[16] = {};
  DWORD size = sizeof(name);
  ::GetComputerNameA(name, &size);
  return name;
}

std::string UserName() {
  char name[256] = {};
  DWORD size = sizeof(name);
  ::GetUserNameA(name, &size);
  return name;
}

class CrashReportTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    // 2026-02-05 09:05:03.007 local; the extra 0.9 ms must be dropped.
    g_fixed_ticks = LocalTimeTicks(2026, 2, 5, 9, 5, 3, 79999);
    calls_.system_clock = &FixedClock;
  }

  void WriteReport(const std::string& message, const std::string& stack,
                   const std::string& minidump_path) {
    WriteCrashReport(GetCrashLogDirectory(calls_), message, stack, minidump_path,
                     ::GetCurrentThreadId(), 0, calls_);
  }

  // 10000 ticks make a millisecond, so the id is the number of milliseconds since 1970.
  std::string Id() const { return std::to_string(g_fixed_ticks / 10000); }
  fs::path ReportPath() const { return CrashLogs() / (Id() + "_" + Id() + ".json"); }

  std::string ReadReport() const {
    // Binary mode keeps carriage returns visible; text mode would turn CR LF into LF and hide them
    // from the layout test.
    std::ifstream in(ReportPath(), std::ios::binary);
    // ASSERT cannot be used in a function that returns a value. A missing file therefore yields an
    // empty string, which callers must expect.
    EXPECT_TRUE(in) << ReportPath();
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(CrashReportTest, TimestampIsLocalTimeWithMilliseconds) {
  EXPECT_EQ(FormatLocalTimestamp(calls_), "2026-02-05T09:05:03.007");
}

struct LayoutCase {
  const char* name;
  std::string minidump_path;
  // Stated apart from line_starts as a cross-check on Layout: 8 head lines, 0 or 1 in the middle
  // and 8 device lines make 16 or 17.
  std::size_t line_count;
  std::vector<std::string> line_starts;
};
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name << " minidump"; }

// Adds only the parameter interface, since TestWithParam would bring in a second ::testing::Test
// base beside the fixture's.
class CrashReportLayoutTest : public CrashReportTest,
                              public ::testing::WithParamInterface<LayoutCase> {};

// Every line of the file, by its opening bytes: indentation, key and the
// opening of the value, in the fixed member order.
TEST_P(CrashReportLayoutTest, MembersInOrderOneLineEach) {
  const LayoutCase& c = GetParam();
  const std::string message = "SIGNAL: \"quoted\" C:\\x\ttab\x1f";
  const std::string stack = "#0 0x1 a.exe f\n#1 0x2 a.exe g\n";
  WriteReport(message, stack, c.minidump_path);

  const std::string text = ReadReport();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");

  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), c.line_starts.size()) << text;
  EXPECT_EQ(lines.size(), c.line_count);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, c.line_starts[i].size()), c.line_starts[i]) << "line " << i + 1;
  }
  EXPECT_NE(text.find("  \"time\": \"2026-02-05T09:05:03.007\",\n"), std::string::npos);
  EXPECT_NE(text.find(R"(\"quoted\" C:\\x\ttab\u001f")"), std::string::npos);
  EXPECT_NE(text.find(R"("#0 0x1 a.exe f\n#1 0x2 a.exe g\n")"), std::string::npos);

  const nlohmann::json report = nlohmann::json::parse(text);
  EXPECT_EQ(report["id"], Id());
  EXPECT_EQ(report["message"], message);
  EXPECT_EQ(report["stack"], stack);
  EXPECT_EQ(report["isCrash"], true);
  EXPECT_EQ(report["processId"], ::GetCurrentProcessId());
  EXPECT_EQ(report["threadId"], ::GetCurrentThreadId());
  if (c.minidump_path.empty()) {
    EXPECT_FALSE(report.contains("minidumpPath"));
  } else {
    EXPECT_EQ(report["minidumpPath"], c.minidump_path);
  }
  const nlohmann::json& device = report["device"];
  EXPECT_EQ(device["platform"], "windows");
  EXPECT_TRUE(std::regex_match(device["osVersion"].get<std::string>(),
                               std::regex(R"(Windows \d+\.\d+ Build \d+)")));
  EXPECT_EQ(device["computerName"], ComputerName());
  EXPECT_EQ(device["userName"], UserName());
  EXPECT_TRUE(std::regex_match(device["memoryInfo"].get<std::string>(),
                               std::regex(R"(MemoryLoad=\d+%, TotalPhys=\d+MB, AvailPhys=\d+MB)")));
}

const std::vector<std::string> kHead = {
    "{",
    "  \"id\": \"",
    "  \"time\": \"",
    "  \"message\": \"",
    "  \"stack\": \"",
    "  \"isCrash\": true,",
    "  \"processId\": ",
    "  \"threadId\": ",
};
const std::vector<std::string> kDevice = {
    "  \"device\": {",
    "    \"platform\": \"windows\",",
    "    \"osVersion\": \"Windows ",
    "    \"computerName\": \"",
    "    \"userName\": \"",
    "    \"memoryInfo\": \"",
    "  }",
    "}",
};

std::vector<std::string> Layout(const std::vector<std::string>& middle) {
  std::vector<std::string> lines = kHead;
  // The optional minidump line belongs between threadId and device.
  lines.insert(lines.end(), middle.begin(), middle.end());
  lines.insert(lines.end(), kDevice.begin(), kDevice.end());
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Minidump, CrashReportLayoutTest,
    ::testing::Values(
        LayoutCase{"With", "C:\\Users\\J\xC3\xB6rg\\tessary_crash_logs\\minidumps\\1.dmp", 17,
                   Layout({"  \"minidumpPath\": \"C:\\\\Users\\\\J\xC3\xB6rg\\\\tessary_crash_logs"
                           "\\\\minidumps\\\\1.dmp\","})},
        LayoutCase{"Without", "", 16, Layout({})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrashReportTest, MemoryInfoIsUnknownWhenTheStatusCannotBeRead) {
  calls_.memory_status_query = &FailingMemoryStatus;
  EXPECT_EQ(GetMemoryInfoString(calls_), "Unknown");
  WriteReport("m", "s", "");
  EXPECT_EQ(nlohmann::json::parse(ReadReport())["device"]["memoryInfo"], "Unknown");
}

TEST_F(CrashReportTest, WritingKeepsTheNewestTwoHundredFilesOfAnyName) {
  for (int age = 1; age <= 200; ++age) {
    const fs::path file =
        CrashLogs() / (std::to_string(age) + (age % 10 == 0 ? ".txt" : "_x.json"));
    WriteFile(file);
    SetAge(file, std::chrono::milliseconds(100) * age);
  }
  fs::create_directories(Minidumps());
  WriteReport("m", "s", "");

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(CrashLogs())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names.size(), 201u);  // 200 files and the minidump folder
  EXPECT_EQ(names.count("minidumps"), 1u);
  EXPECT_EQ(names.count(ReportPath().filename().string()), 1u);
  EXPECT_EQ(names.count("200.txt"), 0u);  // the oldest, whatever its name
  EXPECT_EQ(names.count("199_x.json"), 1u);
}

// A disk that fills up part way: the writer writes this many bytes of the
// report, then fails or claims success for a short write.
struct PartialWrite {
  const char* name;
  DWORD bytes;  // ~0u: all but the last byte
  // TRUE together with a short count checks that the writer compares the bytes written with the
  // size and does not rely on the return value alone.
  BOOL answer;
};
PartialWrite g_partial_write;

BOOL WINAPI PartialFileWriter(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                              LPOVERLAPPED overlapped) {
  // The report's size is known only here, hence the ~0u marker in the table. The bytes really
  // reach the disk before the failure is answered, so there is a partial file to clean up.
  const DWORD bytes = g_partial_write.bytes == ~0u ? size - 1 : g_partial_write.bytes;
  ::WriteFile(file, data, bytes, written, overlapped);
  ::SetLastError(ERROR_DISK_FULL);
  return g_partial_write.answer;
}

// A report is either whole under its ".json" name or not there at all;
// nothing half written is left, under any name, and the next write works.
TEST_F(CrashReportTest, WriteThatFailsHalfWayLeavesNoReport) {
  const PartialWrite cases[] = {
      {"nothing written", 0, FALSE},
      {"first line written", 2, FALSE},
      {"half written", 300, FALSE},
      {"all but the last byte written", ~0u, FALSE},
      {"short write reported as success", 300, TRUE},
  };
  fs::create_directories(Minidumps());
  for (const PartialWrite& c : cases) {
    g_partial_write = c;
    calls_.file_writer = &PartialFileWriter;
    WriteReport("m", "s", "");
    calls_.file_writer = &::WriteFile;
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(CrashLogs())) {
      names.insert(entry.path().filename());
    }
    EXPECT_EQ(names, std::set<std::wstring>{L"minidumps"}) << c.name;
  }
  WriteReport("m", "s", "");
  EXPECT_EQ(nlohmann::json::parse(ReadReport())["message"], "m");
}

TEST_F(CrashReportTest, ReportThatCannotBeWrittenLeavesNoTrace) {
  WriteFile(root_ / L"blocker");
  LocalAppData() = (root_ / L"blocker").wstring();
  WriteReport("m", "s", "");
  EXPECT_FALSE(fs::exists(root_ / L"blocker" / L"tessary_crash_logs"));
}

}  // namespace
}  // namespace tessary_error_sdk
