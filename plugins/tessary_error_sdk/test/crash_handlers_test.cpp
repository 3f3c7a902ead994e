#include "crash_handlers.h"

#include <windows.h>
#include <shlobj.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <winutil/unique_resource.h>

#include "crash_child.h"
#include "crash_store.h"
#include "minidump_layout.h"
#include "crash_report.h"
#include "temp_store.h"
#include "text_lines.h"

namespace tessary_error_sdk {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One stored report: its text, and its top-level members' values as
// written (strings still escaped, without their quotes). The layout is the
// writer's own, checked with a JSON parser by the report tests.
struct Report {
  std::string text;
  std::string Member(const std::string& key) const {
    for (const std::string& line : Lines(text)) {
      const std::string head = "  \"" + key + "\": ";
      if (line.compare(0, head.size(), head) != 0) continue;
      std::string value = line.substr(head.size());
      if (!value.empty() && value.back() == ',') value.pop_back();
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      return value;
    }
    return "<none>";
  }
};

// Runs this binary as a crash child and answers its exit code.
class CrashChildTest : public TempStoreTest {
 protected:
  DWORD RunChild(const std::string& fault, const std::string& options = "-") {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" " +
        std::wstring(kCrashChildFlag, kCrashChildFlag + sizeof(kCrashChildFlag) - 1) + L" " +
        std::wstring(fault.begin(), fault.end()) + L" \"" + root_.wstring() + L"\" " +
        std::wstring(options.begin(), options.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Wine on a loaded machine now and then fails a start outright (the new
    // process could not map its first pages); that is no fault of the hooks.
    bool started = false;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
      started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process) != FALSE;
      if (!started) start_error = ::GetLastError();
    }
    if (!started) {
      ADD_FAILURE() << fault << ": cannot start the child (error " << start_error << ")";
      return ~0u;
    }
    const winutil::UniqueHandle thread(process.hThread);
    const winutil::UniqueHandle child(process.hProcess);
    child_pid_ = process.dwProcessId;
    // A bound, so a child that hangs fails the test instead of the suite.
    if (::WaitForSingleObject(child.get(), 90000) != WAIT_OBJECT_0) {
      ::TerminateProcess(child.get(), 1);
      ADD_FAILURE() << fault << ": the child hung";
    }
    DWORD code = 0;
    ::GetExitCodeProcess(child.get(), &code);
    return code;
  }

  std::vector<Report> Reports() const {
    std::vector<Report> reports;
    for (const fs::path path : ListStoredReports(CrashLogs().wstring())) {
      reports.push_back(Report{ReadBytes(path)});
    }
    return reports;
  }

  std::vector<fs::path> MinidumpFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Minidumps(), ec)) files.push_back(entry.path());
    return files;
  }

  std::string FaultingThread() const { return ReadBytes(FaultingThreadFile(root_)); }

  DWORD child_pid_ = 0;
};

// A fault's name as a test case's: its words joined by '_'.
std::string CaseName(const char* fault) {
  std::string name = fault;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

struct FaultCase {
  const char* fault;
  const char* message;
  const wchar_t* dump_suffix;
  DWORD exit_code;
};

class HookedFaultTest : public CrashChildTest, public ::testing::WithParamInterface<FaultCase> {};

// Each fault leaves exactly one report, from the hook it reaches first, with
// its minidump, and the process ends with the fault's code.
TEST_P(HookedFaultTest, LeavesOneReportAndEnds) {
  const FaultCase& c = GetParam();
  const DWORD exit_code = RunChild(c.fault);
  const std::vector<Report> reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << c.fault;
  const Report& report = reports[0];
  EXPECT_EQ(report.Member("message"), c.message) << c.fault;
  EXPECT_EQ(Lines(report.text).size(), 17u);
  EXPECT_EQ(report.Member("stack").rfind("#0 0x", 0), 0u) << report.text;
  const std::vector<fs::path> dumps = MinidumpFiles();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(ReadBytes(dumps[0]).substr(0, 4), "MDMP");
  const std::wstring dump_name = dumps[0].filename().wstring();
  EXPECT_EQ(dump_name.substr(dump_name.size() - wcslen(c.dump_suffix)), c.dump_suffix);
  EXPECT_EQ(report.Member("threadId"), FaultingThread());
  EXPECT_EQ(exit_code, c.exit_code) << std::hex << exit_code;
}

// Under Wine, access violations and divide faults on the main thread and on
// the runtime's threads reach the signal handler first (the start-up code of
// the executable and of those threads hands them to the runtime's signal
// actions), so they are reported as signals; on a thread the system started
// without that code they reach the filter. A stack overflow is caught before
// any other handler.
INSTANTIATE_TEST_SUITE_P(
    Faults, HookedFaultTest,
    ::testing::Values(
        FaultCase{"null-main", "SIGNAL: SIGSEGV (11)", L"_signal.dmp", 3},
        FaultCase{"null-worker", "SIGNAL: SIGSEGV (11)", L"_signal.dmp", 3},
        FaultCase{"null-system-thread",
                  "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Write at 0x0", L".dmp",
                  static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
        FaultCase{"divzero-main", "SIGNAL: SIGFPE (8)", L"_signal.dmp", 3},
        FaultCase{"divzero-worker", "SIGNAL: SIGFPE (8)", L"_signal.dmp", 3},
        FaultCase{"abort-main", "SIGNAL: SIGABRT (22)", L"_signal.dmp", 3},
        FaultCase{"abort-worker", "SIGNAL: SIGABRT (22)", L"_signal.dmp", 3},
        FaultCase{"sigterm", "SIGNAL: SIGTERM (15)", L"_signal.dmp", 3},
        FaultCase{"overflow-main", "UNHANDLED_EXCEPTION: STACK_OVERFLOW (0xc00000fd)", L".dmp",
                  0xC00000FD},
        FaultCase{"overflow-worker", "UNHANDLED_EXCEPTION: STACK_OVERFLOW (0xc00000fd)", L".dmp",
                  0xC00000FD},
        // The filter entered directly; the start-up filter it then calls
        // hands the fault to the signal hook, which ends the process.
        FaultCase{"av-direct", "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Read at 0x10",
                  L".dmp", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
        // Then abort, whose SIGABRT finds the hook busy and ends the process.
        FaultCase{"purecall-handler", "PURECALL: Pure virtual function call", L"_purecall.dmp", 3},
        FaultCase{"invalid-parameter-handler", "INVALID_PARAMETER", L"_invalidparam.dmp", 3},
        // Without the plug-in DLL, the forwarder ends in abort.
        FaultCase{"pure-virtual", "SIGNAL: SIGABRT (22)", L"_signal.dmp", 3}),
    [](const auto& info) { return CaseName(info.param.fault); });

TEST_F(CrashChildTest, PreviousFilterIsCalledOnceAfterTheReportAndItsVerdictReturned) {
  EXPECT_EQ(RunChild("av-direct", "p"), 7u);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(ReadBytes(PreviousFilterFile(root_)), "1 1");
}

TEST_F(CrashChildTest, BreakpointWritesNothingAndAnswersContinueSearchWithoutPreviousFilter) {
  EXPECT_EQ(RunChild("breakpoint-direct", "n"), 0u);
  EXPECT_TRUE(Reports().empty());
  EXPECT_TRUE(MinidumpFiles().empty());
}

TEST_F(CrashChildTest, InstallingTwiceKeepsTheFilterFromBeforeTheFirst) {
  EXPECT_EQ(RunChild("install-twice"), 0u);
}

class FailedMinidumpTest : public CrashChildTest,
                           public ::testing::WithParamInterface<const char*> {};

// Without a minidump the report is still written, 16 lines without
// "minidumpPath", and the minidump folder is not pruned: its 21 files stay,
// and the failed dump leaves none. One hook of each kind.
TEST_P(FailedMinidumpTest, LeavesShortReportAndNoPruning) {
  for (int i = 0; i < 21; ++i) WriteFile(Minidumps() / (std::to_string(i) + ".dmp"));
  RunChild(GetParam(), "w");
  const std::vector<Report> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Lines(reports[0].text).size(), 16u);
  EXPECT_EQ(reports[0].Member("minidumpPath"), "<none>");
  EXPECT_EQ(MinidumpFiles().size(), 21u);
}

INSTANTIATE_TEST_SUITE_P(Hooks, FailedMinidumpTest,
                         ::testing::Values("av-direct", "abort-main", "purecall-handler",
                                           "invalid-parameter-handler"),
                         [](const auto& info) { return CaseName(info.param); });

struct GuardCase {
  const char* fault;
  const char* options;
  bool walk_faults;
  bool dump_faults;
  DWORD exit_code;
};
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.fault << " " << c.options; }

class GuardedCaptureTest : public CrashChildTest,
                           public ::testing::WithParamInterface<GuardCase> {};

// A fault inside the stack walk or the minidump writer is backed out of: the
// report is still written, with the walk's fallback text for a walk that
// faulted and no "minidumpPath" for a dump that faulted, and the process
// ends with the first fault's code. One hook of each kind: the filter and
// the signal handler.
TEST_P(GuardedCaptureTest, FaultInsideTheWalkOrTheDumpStillLeavesTheReport) {
  const GuardCase& c = GetParam();
  const DWORD exit_code = RunChild(c.fault, c.options);
  const std::vector<Report> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  const Report& report = reports[0];
  const std::string stack = report.Member("stack");
  if (c.walk_faults) {
    EXPECT_EQ(stack, "Stack trace capture faulted\\n");
  } else {
    EXPECT_EQ(stack.rfind("#0 0x", 0), 0u) << stack;
  }
  if (c.dump_faults) {
    EXPECT_EQ(report.Member("minidumpPath"), "<none>");
    EXPECT_EQ(Lines(report.text).size(), 16u);
  } else {
    EXPECT_NE(report.Member("minidumpPath"), "<none>");
    EXPECT_EQ(Lines(report.text).size(), 17u);
    // Written in a session of its own that enumerates no module, as after a
    // walk that went well: a few stack ranges. Wine's writer, left to open
    // its own session, adds every function's unwind record (over 20,000
    // ranges, and seconds that a loaded machine stretches past the
    // watchdog's bound).
    const std::vector<fs::path> dumps = MinidumpFiles();
    ASSERT_EQ(dumps.size(), 1u);
    MinidumpLayout dump = ParseMinidump(ReadBytes(dumps[0]));
    EXPECT_LT(MemoryRangeCount(dump.streams[MemoryListStream]), 100u);
  }
  EXPECT_EQ(exit_code, c.exit_code) << std::hex << exit_code;
}

constexpr DWORD kAccessViolation = static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
INSTANTIATE_TEST_SUITE_P(
    Faults, GuardedCaptureTest,
    ::testing::Values(GuardCase{"null-system-thread", "s", true, false, kAccessViolation},
                      GuardCase{"null-system-thread", "d", false, true, kAccessViolation},
                      GuardCase{"null-system-thread", "sd", true, true, kAccessViolation},
                      GuardCase{"abort-main", "s", true, false, 3},
                      GuardCase{"abort-main", "d", false, true, 3},
                      GuardCase{"abort-main", "sd", true, true, 3}),
    [](const auto& info) { return CaseName(info.param.fault) + "_" + info.param.options; });

struct ClockCase {
  const char* fault;
  const char* dump_suffix;
};
void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.fault; }

class CrashClockTest : public CrashChildTest, public ::testing::WithParamInterface<ClockCase> {};

// The report and its minidump are named by one clock, the one a test can
// stop: the report "<ms>_<ms>.json", the dump "<ms><suffix>".
TEST_P(CrashClockTest, ReportAndMinidumpAreNamedByIt) {
  const ClockCase& c = GetParam();
  RunChild(c.fault, "c");
  const std::string ms = kCrashChildClockName;
  const std::vector<std::wstring> reports = ListStoredReports(CrashLogs().wstring());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(fs::path(reports[0]).filename().u8string(), ms + "_" + ms + ".json");
  const std::vector<fs::path> dumps = MinidumpFiles();
  ASSERT_EQ(dumps.size(), 1u);
  const std::string dump_name = dumps[0].filename().u8string();
  EXPECT_EQ(dump_name, ms + c.dump_suffix);
  const std::string recorded = Report{ReadBytes(reports[0])}.Member("minidumpPath");
  EXPECT_EQ(recorded.substr(recorded.size() - std::min(recorded.size(), dump_name.size())),
            dump_name);
  EXPECT_EQ(Report{ReadBytes(reports[0])}.Member("id"), ms);
}

INSTANTIATE_TEST_SUITE_P(Hooks, CrashClockTest,
                         ::testing::Values(ClockCase{"null-system-thread", ".dmp"},
                                           ClockCase{"abort-main", "_signal.dmp"}),
                         [](const auto& info) { return CaseName(info.param.fault); });

// A fault inside the report writer ends the process at once, with the
// first fault's code, and leaves the report the capture had got: its
// message, its walked stack and its complete dump.
TEST_F(CrashChildTest, FaultInsideTheReportWriteEndsTheProcessWithTheReport) {
  struct {
    const char* fault;
    DWORD exit_code;
    const char* message;
  } const cases[] = {
      {"null-worker", 3, "SIGNAL: SIGSEGV (11)"},
      {"av-direct", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
       "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Read at 0x10"},
  };
  for (const auto& c : cases) {
    RemoveTree(CrashLogs().wstring());
    EXPECT_EQ(RunChild(c.fault, "f"), c.exit_code) << c.fault;
    const std::vector<Report> reports = Reports();
    ASSERT_EQ(reports.size(), 1u) << c.fault;
    EXPECT_EQ(reports[0].Member("message"), c.message);
    EXPECT_EQ(reports[0].Member("stack").rfind("#0 0x", 0), 0u) << reports[0].text;
    const std::vector<fs::path> dumps = MinidumpFiles();
    ASSERT_EQ(dumps.size(), 1u) << c.fault;
    EXPECT_NE(reports[0].Member("minidumpPath").find(dumps[0].filename().u8string()),
              std::string::npos)
        << reports[0].text;
  }
}

// Eight threads faulting together: one report, from the filter (they are
// threads the system started), on one of the eight, and the process ends
// with the fault's code. Twenty runs, each a case of its own so that they
// can run side by side; the minidump is left out (its writer fails at
// once) to keep each short.
class EightThreadsTest : public CrashChildTest, public ::testing::WithParamInterface<int> {};

TEST_P(EightThreadsTest, FaultingAtOnceLeaveOneReport) {
  const DWORD exit_code = RunChild("eight-threads", "w");
  const std::vector<Report> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Member("message"),
            "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Write at 0x0");
  EXPECT_EQ(exit_code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  const std::vector<std::string> faulting = Lines(FaultingThread());
  ASSERT_EQ(faulting.size(), 8u);
  EXPECT_NE(std::find(faulting.begin(), faulting.end(), reports[0].Member("threadId")),
            faulting.end())
      << reports[0].Member("threadId") << " is none of " << FaultingThread();
}

INSTANTIATE_TEST_SUITE_P(Runs, EightThreadsTest, ::testing::Range(0, 20));

// What an invalid parameter really does here: where the runtime DLL lets
// the hooks set its handler, a report; Wine's msvcrt.dll has no such setter
// and its functions just fail with EINVAL, reaching no hook at all.
TEST_F(CrashChildTest, InvalidParameterToTheRuntime) {
  const bool runtime_has_setter = ::GetProcAddress(::GetModuleHandleW(L"msvcrt.dll"),
                                                   "_set_invalid_parameter_handler") != nullptr;
  const DWORD exit_code = RunChild("invalid-parameter-runtime");
  if (runtime_has_setter) {
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Member("message"), "INVALID_PARAMETER");
  } else {
    EXPECT_EQ(exit_code, static_cast<DWORD>(EINVAL));
    EXPECT_TRUE(Reports().empty());
  }
}

// A real pure virtual call in another module (this binary) reaches the
// plug-in DLL's hook through the forwarder. The DLL writes to the real
// store: its report is found there by the child's process id and removed.
TEST_F(CrashChildTest, PureVirtualCallInAnotherModuleIsReportedByThePlugin) {
  EXPECT_EQ(RunChild("pure-virtual", "l"), 3u);
  PWSTR raw = nullptr;
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw), S_OK);
  const winutil::UniqueCoTaskMem<wchar_t> local_app_data(raw);
  const fs::path real_store = fs::path(local_app_data.get()) / kCrashLogFolderName;
  const std::string pid_line = "  \"processId\": " + std::to_string(child_pid_) + ",";
  int found = 0;
  for (const fs::path path : ListStoredReports(real_store.wstring())) {
    const Report report{ReadBytes(path)};
    const std::vector<std::string> lines = Lines(report.text);
    if (std::find(lines.begin(), lines.end(), pid_line) == lines.end()) continue;
    ++found;
    EXPECT_EQ(report.Member("message"), "PURECALL: Pure virtual function call");
    const std::string dump = report.Member("minidumpPath");
    EXPECT_EQ(dump.substr(dump.size() - 13), "_purecall.dmp");
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace tessary_error_sdk

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == tessary_error_sdk::kCrashChildFlag) {
    return tessary_error_sdk::RunCrashChild(argv[2], argv[3], argv[4]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
