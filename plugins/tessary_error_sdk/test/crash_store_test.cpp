#include "crash_store.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <winutil/unique_resource.h>

#include "minidump_file.h"
#include "minidump_layout.h"
#include "platform_calls.h"
#include "crash_report.h"
#include "stack_walker.h"
#include "temp_store.h"

namespace tessary_error_sdk {
namespace {

namespace fs = std::filesystem;

std::set<std::wstring> NamesIn(const fs::path& folder) {
  std::set<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name_(name) {
    if (const wchar_t* old = _wgetenv(name)) old_ = old;
    _wputenv_s(name, value);  // an empty value removes the variable
  }
  ~ScopedEnvironment() { _wputenv_s(name_.c_str(), old_ ? old_->c_str() : L""); }

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// Restores the current directory at scope end.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const fs::path& path) : old_(fs::current_path()) {
    fs::current_path(path);
  }
  ~ScopedCurrentDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

using CrashStoreTest = TempStoreTest;
constexpr std::chrono::milliseconds kTenth{100};

TEST_F(CrashStoreTest, StoreFoldersLieUnderTheKnownFolder) {
  EXPECT_EQ(GetLocalAppDataPath(calls_), root_.wstring());
  EXPECT_EQ(GetCrashLogDirectory(calls_), root_.wstring() + L"\\tessary_crash_logs");
  EXPECT_EQ(GetMinidumpDirectory(calls_), root_.wstring() + L"\\tessary_crash_logs\\minidumps");
  EXPECT_TRUE(fs::is_directory(Minidumps()));
}

TEST_F(CrashStoreTest, FallsBackToTheEnvironmentWhenTheKnownFolderFails) {
  LocalAppData().clear();
  const fs::path from_environment = root_ / L"from environment";
  ScopedEnvironment environment(L"LOCALAPPDATA", from_environment.c_str());
  EXPECT_EQ(GetLocalAppDataPath(calls_), from_environment.wstring());
  EXPECT_EQ(GetCrashLogDirectory(calls_), from_environment.wstring() + L"\\tessary_crash_logs");
  EXPECT_TRUE(fs::is_directory(from_environment / L"tessary_crash_logs"));
}

TEST_F(CrashStoreTest, FallsBackToTheCurrentDirectoryWithoutKnownFolderOrEnvironment) {
  LocalAppData().clear();
  ScopedEnvironment environment(L"LOCALAPPDATA", L"");
  ScopedCurrentDirectory current(root_);

  EXPECT_EQ(GetLocalAppDataPath(calls_), L".");
  EXPECT_EQ(GetCrashLogDirectory(calls_), L".\\tessary_crash_logs");
  EXPECT_EQ(GetMinidumpDirectory(calls_), L".\\tessary_crash_logs\\minidumps");
  EXPECT_TRUE(fs::is_directory(root_ / L"tessary_crash_logs" / L"minidumps"));
}

TEST_F(CrashStoreTest, FolderThatCannotBeCreatedIsStillAnswered) {
  WriteFile(root_ / L"blocker");
  LocalAppData() = (root_ / L"blocker").wstring();
  EXPECT_EQ(GetMinidumpDirectory(calls_), LocalAppData() + L"\\tessary_crash_logs\\minidumps");
  EXPECT_FALSE(fs::exists(root_ / L"blocker" / L"tessary_crash_logs"));
}

TEST_F(CrashStoreTest, ListsOnlyRegularFilesWithExactlyTheJsonExtension) {
  for (const wchar_t* name : {L"a.json", L"b.JSON", L"c.txt", L"d.json.bak", L".json"}) {
    WriteFile(CrashLogs() / name);
  }
  fs::create_directories(CrashLogs() / L"e.json");

  const std::vector<std::wstring> reports = ListStoredReports(CrashLogs().wstring());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(fs::path(reports[0]).filename(), L"a.json");
}

TEST_F(CrashStoreTest, FoldersThatCannotBeListedAreEmptyAndNeverThrow) {
  WriteFile(root_ / L"not a folder");
  for (const fs::path& folder : {root_ / L"missing", root_ / L"not a folder"}) {
    EXPECT_TRUE(ListStoredReports(folder.wstring()).empty()) << folder;
    PruneOldFiles(folder.wstring(), 0);
  }
  EXPECT_TRUE(fs::exists(root_ / L"not a folder"));
}

struct PruneCase {
  int files;
  std::size_t keep;
};
void PrintTo(const PruneCase& c, std::ostream* out) {
  *out << c.files << " files, keep " << c.keep;
}

class PruneOldFilesTest : public TempStoreTest, public ::testing::WithParamInterface<PruneCase> {};

// Files are named by age in tenths of a second so the survivors are easy to
// name: with ages 0..n-1 the `keep` newest are ages 0..keep-1. The names
// deliberately mix extensions, because every regular file counts, and run
// against the age order, so neither name nor listing order can stand in
// for the time.
TEST_P(PruneOldFilesTest, KeepsTheNewestFilesByLastWriteTime) {
  const PruneCase c = GetParam();
  const wchar_t* extensions[] = {L".dmp", L".txt", L".json", L""};
  std::set<std::wstring> expected;
  for (int age = 0; age < c.files; ++age) {
    const std::wstring name = std::wstring(1, static_cast<wchar_t>(L'a' + age)) + L"age" +
                              std::to_wstring(age) + extensions[age % 4];
    WriteFile(Minidumps() / name);
    SetAge(Minidumps() / name, kTenth * age);
    if (static_cast<std::size_t>(age) < c.keep) expected.insert(name);
  }
  fs::create_directories(Minidumps() / L"old folder");
  SetAge(Minidumps() / L"old folder", kTenth * 1000);
  expected.insert(L"old folder");

  PruneOldFiles(Minidumps().wstring(), c.keep);
  EXPECT_EQ(NamesIn(Minidumps()), expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, PruneOldFilesTest,
                         ::testing::Values(PruneCase{21, 20},  // the oldest goes
                                           PruneCase{20, 20},  // exactly at the limit
                                           PruneCase{3, 20},   // below it
                                           PruneCase{7, 2}, PruneCase{4, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.files) + "FilesKeep" +
                                  std::to_string(info.param.keep);
                         });

// Folders just past the limit of folder creation (248), past MAX_PATH and
// far past it: each is created, written, listed and pruned like a short one.
TEST_F(CrashStoreTest, FoldersOfAnyLengthAreCreatedListedAndPruned) {
  for (const std::size_t length : {250u, 300u, 1000u}) {
    std::wstring local = root_.wstring() + L"\\" + std::to_wstring(length);
    for (wchar_t part = L'a'; local.size() < length - 19; ++part) {
      local += L"\\" + std::wstring(std::min<std::size_t>(60, length - 19 - local.size()), part);
    }
    LocalAppData() = local;
    const std::wstring folder = GetCrashLogDirectory(calls_);
    ASSERT_GE(folder.size(), length - 1);
    ASSERT_NE(::GetFileAttributesW(LongPathForm(GetMinidumpDirectory(calls_)).c_str()),
              INVALID_FILE_ATTRIBUTES)
        << length;

    const wchar_t* names[] = {L"3.json", L"2.json", L"1.json", L"notes.txt"};
    for (int i = 0; i < 4; ++i) {
      WriteLongFile(folder + L"\\" + names[i], "report " + std::to_string(i));
      SetAge(folder + L"\\" + names[i], kTenth * i);
    }
    std::set<std::wstring> listed;
    for (const fs::path report : ListStoredReports(folder)) {
      listed.insert(report.filename());
      std::ifstream in(report, std::ios::binary);  // each listed path opens as it is
      EXPECT_TRUE(in.is_open()) << report;
    }
    EXPECT_EQ(listed, (std::set<std::wstring>{L"1.json", L"2.json", L"3.json"})) << length;

    PruneOldFiles(folder, 2);
    listed.clear();
    for (const fs::path report : ListStoredReports(folder)) listed.insert(report.filename());
    EXPECT_EQ(listed, (std::set<std::wstring>{L"2.json", L"3.json"})) << length;
  }
}

TEST_F(CrashStoreTest, PruningNeverTouchesSubFolders) {
  WriteFile(CrashLogs() / L"report.json");
  WriteFile(Minidumps() / L"1.dmp");
  SetAge(Minidumps(), kTenth * 1000);

  PruneOldFiles(CrashLogs().wstring(), 0);
  EXPECT_EQ(NamesIn(CrashLogs()), std::set<std::wstring>{L"minidumps"});
  EXPECT_EQ(NamesIn(Minidumps()), std::set<std::wstring>{L"1.dmp"});
}

void MakeReadOnly(const fs::path& path) {
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) << path;
}

bool IsReadOnly(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Held open for reading and writing without delete sharing, as another
// program might: no deletion can succeed while it is.
winutil::UniqueFileHandle HoldWithoutDeleteSharing(const fs::path& path) {
  return winutil::UniqueFileHandle(::CreateFileW(path.c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A read-only report is cleared like any other; a report held open stays,
// read-only as it was; a read-only file that is no report is not touched.
TEST_F(CrashStoreTest, ClearingDeletesReadOnlyReportsAndKeepsOnesHeldOpen) {
  for (const wchar_t* name : {L"1_1.json", L"2_2.json", L"3_3.json", L"4_4.json", L"notes.txt"}) {
    WriteFile(CrashLogs() / name);
  }
  MakeReadOnly(CrashLogs() / L"1_1.json");
  MakeReadOnly(CrashLogs() / L"3_3.json");
  MakeReadOnly(CrashLogs() / L"notes.txt");
  const winutil::UniqueFileHandle held_read_only =
      HoldWithoutDeleteSharing(CrashLogs() / L"3_3.json");
  const winutil::UniqueFileHandle held = HoldWithoutDeleteSharing(CrashLogs() / L"4_4.json");
  ASSERT_TRUE(held_read_only && held);

  ClearStoredReports(calls_);
  EXPECT_EQ(NamesIn(CrashLogs()), (std::set<std::wstring>{L"3_3.json", L"4_4.json", L"notes.txt"}));
  EXPECT_TRUE(IsReadOnly(CrashLogs() / L"3_3.json"));
  EXPECT_FALSE(IsReadOnly(CrashLogs() / L"4_4.json"));
  EXPECT_TRUE(IsReadOnly(CrashLogs() / L"notes.txt"));
}

// Pruning deletes an old read-only file as well; an old one held open stays,
// read-only as it was, and counts no more than it did.
TEST_F(CrashStoreTest, PruningDeletesReadOnlyFilesAndKeepsOnesHeldOpen) {
  const wchar_t* by_age[] = {L"new.dmp", L"held.dmp", L"read_only.dmp", L"oldest.dmp"};
  for (int age = 0; age < 4; ++age) {
    WriteFile(Minidumps() / by_age[age]);
    SetAge((Minidumps() / by_age[age]).wstring(), kTenth * age);
  }
  MakeReadOnly(Minidumps() / L"held.dmp");
  MakeReadOnly(Minidumps() / L"read_only.dmp");
  MakeReadOnly(Minidumps() / L"oldest.dmp");
  const winutil::UniqueFileHandle held = HoldWithoutDeleteSharing(Minidumps() / L"held.dmp");
  ASSERT_TRUE(held);

  PruneOldFiles(Minidumps().wstring(), 1);
  EXPECT_EQ(NamesIn(Minidumps()), (std::set<std::wstring>{L"held.dmp", L"new.dmp"}));
  EXPECT_TRUE(IsReadOnly(Minidumps() / L"held.dmp"));
}

std::uint32_t LoadedModuleCount() {
  HMODULE modules[1024];
  DWORD needed = 0;
  if (!::EnumProcessModules(::GetCurrentProcess(), modules, sizeof(modules), &needed)) return 0;
  return static_cast<std::uint32_t>(needed / sizeof(HMODULE));
}

TEST_F(CrashStoreTest, MinidumpWithoutExceptionHasNoExceptionStream) {
  const fs::path path = Minidumps() / L"1_signal.dmp";
  fs::create_directories(Minidumps());
  ASSERT_TRUE(WriteMinidump(path.wstring(), nullptr, nullptr, calls_));

  const MinidumpLayout dump = ParseMinidump(ReadBytes(path));
  EXPECT_EQ(dump.signature, "MDMP");
  EXPECT_EQ(dump.flags, 0x1025u);  // the header records the dump type
  EXPECT_EQ(dump.streams.count(ThreadListStream), 1u);
  EXPECT_EQ(dump.streams.count(ExceptionStream), 0u);
}

// The light symbol session around the dump must cost nothing a reader of
// the dump needs: the exception, every thread with its stack and every
// module. It is closed afterwards, and a session found open is kept. The
// session found open is a light one too, as the product's dump has: under
// Wine an enumerating session makes the writer copy every function's unwind
// record: nearly thirty times the size and over fifteen times the time.
TEST_F(CrashStoreTest, MinidumpKeepsExceptionThreadAndModuleStreams) {
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  ::RtlCaptureContext(&context);
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  record.NumberParameters = 2;
  record.ExceptionInformation[0] = 1;
  EXCEPTION_POINTERS pointers = {&record, &context};
  MINIDUMP_EXCEPTION_INFORMATION exception = {::GetCurrentThreadId(), &pointers, FALSE};
  fs::create_directories(Minidumps());

  for (const bool session_already_open : {false, true}) {
    std::optional<SymbolSession> outer;
    if (session_already_open) outer.emplace(/*invade_process=*/false);
    const fs::path path = Minidumps() / (std::to_wstring(session_already_open) + L".dmp");
    ASSERT_TRUE(WriteMinidump(path.wstring(), &exception, nullptr, calls_));
    EXPECT_EQ(SymbolSession::AnyOpen(), session_already_open);

    MinidumpLayout dump = ParseMinidump(ReadBytes(path));
    EXPECT_EQ(dump.signature, "MDMP");
    const std::string& exception_stream = dump.streams[ExceptionStream];
    ASSERT_GE(exception_stream.size(), 12u);
    EXPECT_EQ(ReadAt<std::uint32_t>(exception_stream, 0), ::GetCurrentThreadId());
    EXPECT_EQ(ExceptionCode(exception_stream), EXCEPTION_ACCESS_VIOLATION);
    EXPECT_GT(StackSizes(dump.streams[ThreadListStream])[::GetCurrentThreadId()], 0u);
    EXPECT_EQ(ModuleCount(dump.streams[ModuleListStream]), LoadedModuleCount());
  }
  EXPECT_FALSE(SymbolSession::AnyOpen());
}

TEST_F(CrashStoreTest, MinidumpOverwritesAnExistingFile) {
  const fs::path path = Minidumps() / L"3.dmp";
  WriteFile(path, std::string(1 << 16, 'z'));
  ASSERT_TRUE(WriteMinidump(path.wstring(), nullptr, nullptr, calls_));
  EXPECT_EQ(ReadBytes(path).substr(0, 4), "MDMP");
}

TEST_F(CrashStoreTest, MinidumpThatCannotBeCreatedAnswersFalse) {
  const fs::path path = root_ / L"no such folder" / L"4.dmp";
  EXPECT_FALSE(WriteMinidump(path.wstring(), nullptr, nullptr, calls_));
  EXPECT_FALSE(fs::exists(path));
}

// Writes the start of a dump, then fails, as a writer that runs out of room
// would.
BOOL WINAPI FailingMinidumpWriter(HANDLE, DWORD, HANDLE file, MINIDUMP_TYPE,
                                  PMINIDUMP_EXCEPTION_INFORMATION,
                                  PMINIDUMP_USER_STREAM_INFORMATION,
                                  PMINIDUMP_CALLBACK_INFORMATION) {
  DWORD written = 0;
  ::WriteFile(file, "MDMP", 4, &written, nullptr);
  return FALSE;
}

// The writer had put bytes into the file before it failed: a file no
// reader can use, which would take a whole dump's place among the kept.
TEST_F(CrashStoreTest, MinidumpThatFailsAfterItsFileWasCreatedLeavesNoFile) {
  const fs::path path = Minidumps() / L"5_purecall.dmp";
  fs::create_directories(Minidumps());
  PlatformCalls failing = calls_;
  failing.minidump_writer = &FailingMinidumpWriter;
  const bool written = WriteMinidump(path.wstring(), nullptr, nullptr, failing);

  EXPECT_FALSE(written);
  EXPECT_FALSE(fs::exists(path));
}

struct Utf8Case {
  std::wstring wide;
  std::string utf8;
};

TEST(WideToUtf8Test, ConvertsEveryRangeOfUtf16) {
  const Utf8Case cases[] = {
      {L"", ""},
      {L"A", "A"},
      {L"\u00C4", "\xC3\x84"},
      {L"C:\\Users\\J\u00F6rg", "C:\\Users\\J\xC3\xB6rg"},
      {L"\u20AC", "\xE2\x82\xAC"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
}

}  // namespace
}  // namespace tessary_error_sdk
