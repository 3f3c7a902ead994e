#include "crash_handlers.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash_child.h"
#include "crash_store.h"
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
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
      ADD_FAILURE() << "cannot start the child";
      return ~0u;
    }
    ::CloseHandle(process.hThread);
    // A bound, so a child that hangs fails the test instead of the suite.
    if (::WaitForSingleObject(process.hProcess, 90000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.hProcess, 1);
      ADD_FAILURE() << fault << ": the child hung";
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return code;
  }

  std::vector<Report> Reports() const {
    std::vector<Report> reports;
    for (const fs::path& path : ListStoredReports(CrashLogs().wstring())) {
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
};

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
  if (fs::exists(FaultingThreadFile(root_))) {
    EXPECT_EQ(report.Member("threadId"), FaultingThread());
  }
  EXPECT_EQ(exit_code, c.exit_code) << std::hex << exit_code;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HookedFaultTest,
    ::testing::Values(
        FaultCase{"null-main", "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Write at 0x0",
                  L".dmp", 0xC0000005},
        FaultCase{"null-worker",
                  "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Write at 0x0", L".dmp",
                  0xC0000005},
        FaultCase{"divzero-main", "UNHANDLED_EXCEPTION: INT_DIVIDE_BY_ZERO (0xc0000094)", L".dmp",
                  0xC0000094},
        FaultCase{"divzero-worker", "UNHANDLED_EXCEPTION: INT_DIVIDE_BY_ZERO (0xc0000094)", L".dmp",
                  0xC0000094},
        FaultCase{"abort-main", "SIGNAL: SIGABRT (22)", L"_signal.dmp", 3},
        FaultCase{"abort-worker", "SIGNAL: SIGABRT (22)", L"_signal.dmp", 3},
        FaultCase{"sigterm", "SIGNAL: SIGTERM (15)", L"_signal.dmp", 3},
        FaultCase{"overflow-main", "UNHANDLED_EXCEPTION: STACK_OVERFLOW (0xc00000fd)", L".dmp",
                  0xC00000FD},
        FaultCase{"overflow-worker", "UNHANDLED_EXCEPTION: STACK_OVERFLOW (0xc00000fd)", L".dmp",
                  0xC00000FD},
        FaultCase{"purecall-handler", "PURECALL: Pure virtual function call", L"_purecall.dmp", 3},
        FaultCase{"invalid-parameter-handler", "INVALID_PARAMETER", L"_invalidparam.dmp", 3}),
    [](const auto& info) {
      std::string name = info.param.fault;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace tessary_error_sdk

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == tessary_error_sdk::kCrashChildFlag) {
    return tessary_error_sdk::RunCrashChild(argv[2], argv[3], argv[4]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
