// Every function of the store, the walker and the report writer, run with
// memory running out at each of its allocations in turn: none may throw
// (each is noexcept, so a throw would end this binary), and each answers
// either its whole result or its failure value, and deletes or writes
// nothing half-way.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash_store.h"
#include "crash_report.h"
#include "failing_allocator.h"
#include "minidump_file.h"
#include "platform_calls.h"
#include "stack_walker.h"
#include "temp_store.h"
#include "text_lines.h"

namespace tessary_error_sdk {
namespace {

namespace fs = std::filesystem;
using test_support::FailAllocationsAfter;
using test_support::StopFailingAllocations;

// Names the case in the log when a throw ends the binary, which is how a
// broken noexcept shows.
const char* g_running_case = "";
long g_running_allowance = 0;
// Runs while allocations may still be failing on this thread, so it prints plain globals with
// fprintf and builds no string. A terminate handler must not return, hence the abort.
[[noreturn]] void ReportTermination() {
  std::fprintf(stderr, "std::terminate in case %s with %ld allocations allowed\n", g_running_case,
               g_running_allowance);
  std::fflush(stderr);
  std::abort();
}

// One call under test, with what Check needs to repeat it and to judge what it left.
struct OutOfMemoryCase {
  const char* name;
  std::function<void()> prepare;       // before each run, memory plentiful
  std::function<void()> run;           // the call, with memory running out
  std::function<std::string()> state;  // what the call left, memory plentiful again
  // The states allowed when memory ran out. Any other state that differs from the whole result is
  // a half-done job and fails the case.
  std::set<std::string> failure_states;
};

// Converts through fs::path, not through WideToUtf8, which is itself tested here.
std::string Narrow(const std::wstring& text) { return fs::path(text).u8string(); }

// The names in a folder, sorted through the set so that listing order cannot change the state. A
// space follows each name, the last one too, which is why the expected strings end in one. A
// folder that cannot be opened gives an empty string.
std::string Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().u8string());
  }
  std::string joined;
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

// "whole" when the text is one or more frame lines, each complete.
std::string StackState(const std::string& stack) {
  if (stack.empty()) return "empty";
  static const std::regex kLine(R"(#\d+ 0x[0-9a-f]+( .*)?)");
  // The pattern alone would miss some cuts: "#0 0x1a2b a.exe" shortened to "#0 0x1a" still matches
  // it, but has lost its newline.
  if (stack.back() != '\n') return "cut: " + stack;
  for (const std::string& line : Lines(stack)) {
    if (!std::regex_match(line, kLine)) return "cut: " + line;
  }
  return "whole";
}

// Check compares the states of separate runs for equality, so a result made from the time must not
// change between them. The same holds for the memory figures below.
void WINAPI FixedClock(LPFILETIME now) {
  *now = TicksFileTime(17387123456780000ULL + kFileTimeTo1970);
}
BOOL WINAPI FixedMemoryStatus(LPMEMORYSTATUSEX status) {
  // The shifts by 20 turn mebibytes into the bytes this structure holds.
  status->dwMemoryLoad = 47;
  status->ullTotalPhys = 16213ULL << 20;
  status->ullAvailPhys = 8562ULL << 20;
  return TRUE;
}

class OutOfMemoryTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    std::set_terminate(&ReportTermination);
    calls_.system_clock = &FixedClock;
    calls_.memory_status_query = &FixedMemoryStatus;
  }

  // Runs the case with 0, 1, 2, ... allocations allowed until one run
  // needs no more than allowed; that run's state is the whole result.
  void Check(const OutOfMemoryCase& c) {
    // The index of a state is the number of allocations its run was allowed. A call that needs
    // three fails with 0, 1 and 2 and completes with 3, so four states are kept and the last is
    // the whole result.
    std::vector<std::string> states;
    for (long allowed = 0;; ++allowed) {
      // Bounds the loop for a call that goes on failing however much it is allowed; the assertion
      // leaves Check, and the next case still runs.
      ASSERT_LT(allowed, 5000) << c.name << ": never completes";
      c.prepare();
      g_running_case = c.name;
      g_running_allowance = allowed;
      // Only the call itself runs short of memory. Preparing comes before this line and reading
      // the state after the stop, so neither can fail or use up the allowance.
      FailAllocationsAfter(allowed);
      c.run();
      const long failed = StopFailingAllocations();
      states.push_back(c.state());
      // The count of failures decides, not the result: a call may get over a failed allocation and
      // still answer whole, and the larger allowances must be tried as well.
      if (failed == 0) break;
    }
    EXPECT_GT(states.size(), 1u) << c.name << ": needs no memory, so the case shows nothing";
    const std::string& whole = states.back();
    // Without this, a call that fails even with enough memory would pass, as all its states would
    // be failure states.
    EXPECT_EQ(c.failure_states.count(whole), 0u) << c.name << ": no whole result";
    for (std::size_t allowed = 0; allowed + 1 < states.size(); ++allowed) {
      EXPECT_TRUE(states[allowed] == whole || c.failure_states.count(states[allowed]) == 1)
          << c.name << " with " << allowed << " allocations: " << states[allowed];
    }
  }
};

TEST_F(OutOfMemoryTest, StorePathsAndTextsAnswerEmpty) {
  // Inputs and results are too long for a string's inner buffer, so the conversions have to
  // allocate. Only an empty answer counts as failure: a path without its last folder, or the
  // fallback to the current directory, would fail the case.
  const std::wstring wide = L"C:\\Users\\J\u00F6rg\\AppData\\Local\\tessary_crash_logs\\minidumps";
  const std::string raw = std::string(200, 'x') + "\"quoted\"\t\x01\\";
  std::wstring wide_result;
  std::string result;
  const auto nothing = [] {};
  const auto wide_state = [&] { return Narrow(wide_result); };
  const auto state = [&] { return result; };
  const OutOfMemoryCase cases[] = {
      {"GetLocalAppDataPath",
       nothing,
       [&] { wide_result = GetLocalAppDataPath(calls_); },
       wide_state,
       {""}},
      {"GetCrashLogDirectory",
       nothing,
       [&] { wide_result = GetCrashLogDirectory(calls_); },
       wide_state,
       {""}},
      {"GetMinidumpDirectory",
       nothing,
       [&] { wide_result = GetMinidumpDirectory(calls_); },
       wide_state,
       {""}},
      {"WideToUtf8", nothing, [&] { result = WideToUtf8(wide); }, state, {""}},
      {"EscapeJsonString", nothing, [&] { result = EscapeJsonString(raw); }, state, {""}},
      {"FormatLocalTimestamp",
       nothing,
       [&] { result = FormatLocalTimestamp(calls_); },
       state,
       {""}},
      {"GetOsVersionString", nothing, [&] { result = GetOsVersionString(); }, state, {""}},
      {"GetMemoryInfoString", nothing, [&] { result = GetMemoryInfoString(calls_); }, state, {""}},
  };
  for (const OutOfMemoryCase& c : cases) Check(c);
}

TEST_F(OutOfMemoryTest, ListingAnswersAllOrNothingAndPruningDeletesNothingOrTheOldest) {
  const fs::path listed = CrashLogs() / L"listed", pruned = CrashLogs() / L"pruned";
  // Arguments are made beforehand: only the call runs out of memory.
  const std::wstring listed_folder = listed.wstring(), pruned_folder = pruned.wstring();
  std::vector<std::wstring> reports;
  const OutOfMemoryCase cases[] = {
      {"ListStoredReports",
       [&] {
         for (const char* name : {"1_1.json", "2_2.json", "3_3.json", "notes.txt"}) {
           WriteFile(listed / name);
         }
       },
       [&] { reports = ListStoredReports(listed_folder); },
       [&] {
         std::set<std::string> names;
         for (const fs::path report : reports) names.insert(report.filename().u8string());
         std::string joined;
         for (const std::string& name : names) joined += name + " ";
         return joined;
       },
       {""}},
      {"PruneOldFiles",
       [&] {
         const char* by_age[] = {"a_new.json", "b.json", "c.txt", "d.dmp", "e_old.json"};
         for (int age = 0; age < 5; ++age) {
           // Written and aged anew before each run, since the run before may have deleted some.
           // Keeping 2 of 5 leaves "a_new.json b.json "; with memory short all five may stay, but
           // three or four left would mean pruning stopped half-way.
           WriteFile(pruned / by_age[age]);
           SetAge((pruned / by_age[age]).wstring(), std::chrono::milliseconds(100) * age);
         }
       },
       [&] { PruneOldFiles(pruned_folder, 2); },
       [&] { return Names(pruned); },
       {"a_new.json b.json c.txt d.dmp e_old.json "}},
  };
  for (const OutOfMemoryCase& c : cases) Check(c);
}

// The channel's two store calls: clearing deletes every report or none,
// reading answers every report or fails.
TEST_F(OutOfMemoryTest, ClearingAndReadingTheStoreAreAllOrNothing) {
  std::vector<std::string> read;
  bool read_failed = false;
  const OutOfMemoryCase cases[] = {
      {"ClearStoredReports",
       [&] {
         for (const char* name : {"1_1.json", "2_2.json", "notes.txt"}) {
           WriteFile(CrashLogs() / name);
         }
       },
       [&] { ClearStoredReports(calls_); },
       [&] { return Names(CrashLogs()); },
       {"1_1.json 2_2.json notes.txt "}},
      // Never an empty or partial answer: the Dart program would take it
      // for the whole store.
      {"ReadStoredReports",
       [&] {
         // Reset for each run; otherwise one failure would make every later state "failed", the
         // last one included.
         read_failed = false;
         read.clear();
         for (const char* name : {"1_1.json", "2_2.json", "notes.txt"}) {
           // Each file holds its own name, so the texts read back tell which files were read. The
           // whole result is the two reports without notes.txt.
           WriteFile(CrashLogs() / name, name);
         }
       },
       [&] {
         // This call reports lack of memory by throwing, so the exception is turned into a state
         // here and Check can go on to the next allowance.
         try {
           read = ReadStoredReports(calls_);
         } catch (const std::bad_alloc&) {
           read_failed = true;
         }
       },
       [&] {
         if (read_failed) return std::string("failed");
         std::set<std::string> texts(read.begin(), read.end());
         std::string joined;
         for (const std::string& text : texts) joined += text + " ";
         return joined;
       },
       {"failed"}},
  };
  for (const OutOfMemoryCase& c : cases) Check(c);
}

TEST_F(OutOfMemoryTest, WalkersAnswerWholeFrameLines) {
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  ::RtlCaptureContext(&context);
  std::string stack;
  const auto nothing = [] {};
  // Reduced to a word because the state says only whether the lines are complete. A trace with
  // fewer frames, each complete, counts as whole too.
  const auto state = [&] { return StackState(stack); };
  const OutOfMemoryCase cases[] = {
      {"CaptureStackTraceAbove",
       nothing,
       [&] { stack = CaptureStackTraceAbove(__builtin_return_address(0), calls_); },
       state,
       {"empty"}},
      {"CaptureStackTraceFromContext",
       nothing,
       [&] { stack = CaptureStackTraceFromContext(context, calls_); },
       state,
       {"empty"}},
  };
  for (const OutOfMemoryCase& c : cases) Check(c);
}

TEST_F(OutOfMemoryTest, MinidumpAndReportAreWholeOrAbsent) {
  const std::wstring dump = (Minidumps() / L"1_signal.dmp").wstring();
  const std::string message = "SIGNAL: SIGABRT (22)", stack = "#0 0x1 a.exe f\n",
                    minidump_path = "C:\\d\\1.dmp";
  // The answer and the folder are judged together: true without a file, or false with a file left
  // behind, matches neither accepted state.
  bool written = false;
  const OutOfMemoryCase cases[] = {
      {"WriteMinidump",
       [&] { fs::create_directories(Minidumps()); },
       [&] { written = WriteMinidump(dump, nullptr, nullptr, calls_); },
       [&] { return std::string(written ? "written " : "not written ") + Names(Minidumps()); },
       {"not written "}},
      {"WriteCrashReport",
       [&] {
         // Removes the report of the run before, which could otherwise pass for one written by
         // this run.
         RemoveTree(CrashLogs().wstring());
         fs::create_directories(CrashLogs());
       },
       [&] {
         // The folder is looked up inside the run, so that lookup can run out of memory as well;
         // then too no report may be left half-written.
         WriteCrashReport(GetCrashLogDirectory(calls_), message, stack, minidump_path,
                          ::GetCurrentThreadId(), 0, calls_);
       },
       [&] {
         std::string state = Names(CrashLogs());
         for (const fs::path report : ListStoredReports(CrashLogs().wstring())) {
           std::ifstream in(report, std::ios::binary);
           const std::string text{std::istreambuf_iterator<char>(in), {}};
           // The line count is part of the state, so a report that has its file name but lacks
           // some lines differs from the whole one.
           state += std::to_string(Lines(text).size()) + " lines";
         }
         return state;
       },
       {""}},
  };
  for (const OutOfMemoryCase& c : cases) Check(c);
}

}  // namespace
}  // namespace tessary_error_sdk
