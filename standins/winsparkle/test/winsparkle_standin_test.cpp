/*
 * Drives the library's C interface inside the test process and judges it by two traces: the
 * journal file and the counters its callbacks raise. Each case points the environment at its own
 * journal, makes its calls, and reads the file only after win_sparkle_cleanup has waited for the
 * check threads, since until then a callback or its line may still be pending. The callbacks share
 * atomic globals because they take no context argument and run on a check's thread. Installed
 * callbacks outlive a case, so a case that relies on them installs its own.
 */
#include <winsparkle.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::atomic<int> g_callback_calls{0};
std::atomic<DWORD> g_callback_thread{0};
std::atomic<int> g_can_shutdown_answer{1};

void Record() {
  g_callback_thread = ::GetCurrentThreadId();
  ++g_callback_calls;
}
// A nonzero answer lets the check go on to the shutdown request; 0 ends it there.
int __cdecl CanShutdown() {
  Record();
  return g_can_shutdown_answer;
}
// Counts its call despite the name. It stands in for three callbacks, so the counter tells how
// many ran and only the journal tells which.
void __cdecl Noop() { Record(); }

// Points WINSPARKLE_JOURNAL (and the check result) at a fresh file per test.
class WinSparkleStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    // Named for this process, not reserved by GetTempFileNameW and deleted:
    // ctest runs the cases side by side, and a name given back that way can
    // be handed straight to another case's process, whose journal then
    // lands in this case's file.
    static int case_number = 0;
    // The process id keeps parallel processes apart and the counter the cases within one: the
    // second case of process 4120 gets wsj_4120_2.txt. A leftover under a reused id must go first,
    // because the journal is appended to.
    path_ = std::wstring(folder) + L"wsj_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(++case_number) + L".txt";
    ::DeleteFileW(path_.c_str());
    ::SetEnvironmentVariableW(L"WINSPARKLE_JOURNAL", path_.c_str());
    ::SetEnvironmentVariableW(L"WINSPARKLE_CHECK_RESULT", nullptr);
    g_callback_calls = 0;
    // No thread has the id 0, so it means that no callback ran.
    g_callback_thread = 0;
    g_can_shutdown_answer = 1;
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"WINSPARKLE_JOURNAL", nullptr);
    ::DeleteFileW(path_.c_str());
  }

  // A journal that was never created fails to open and gives an empty list.
  std::vector<std::string> Lines() const {
    std::ifstream in(path_.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void InstallCallbacks() {
    win_sparkle_set_can_shutdown_callback(CanShutdown);
    win_sparkle_set_shutdown_request_callback(Noop);
    win_sparkle_set_did_find_update_callback(Noop);
    win_sparkle_set_did_not_find_update_callback(Noop);
  }

  std::wstring path_;
};

// The check made before init stays silent whichever case ran earlier in the process, because
// cleanup clears the initialised flag.
TEST_F(WinSparkleStandinTest, JournalsEveryCallWithItsArgumentsInOrder) {
  win_sparkle_set_appcast_url("https://updates.example/appcast.xml");
  // Covers the three kinds of escape: quote and backslash gain a backslash, and the line feed
  // becomes \x0A, so the entry stays on one line.
  win_sparkle_set_appcast_url("say \"hi\"\\\n");
  win_sparkle_set_appcast_url(nullptr);
  win_sparkle_set_automatic_check_for_updates(1);
  win_sparkle_set_automatic_check_for_updates(0);
  win_sparkle_set_can_shutdown_callback(CanShutdown);
  win_sparkle_set_shutdown_request_callback(nullptr);
  win_sparkle_set_did_find_update_callback(Noop);
  win_sparkle_set_did_not_find_update_callback(nullptr);
  win_sparkle_check_update_with_ui();  // before init: journalled, no check runs
  win_sparkle_init();
  win_sparkle_cleanup();

  const std::vector<std::string> expected = {
      "win_sparkle_set_appcast_url \"https://updates.example/appcast.xml\"",
      "win_sparkle_set_appcast_url \"say \\\"hi\\\"\\\\\\x0A\"",
      "win_sparkle_set_appcast_url null",
      "win_sparkle_set_automatic_check_for_updates 1",
      "win_sparkle_set_automatic_check_for_updates 0",
      "win_sparkle_set_can_shutdown_callback callback",
      "win_sparkle_set_shutdown_request_callback null",
      "win_sparkle_set_did_find_update_callback callback",
      "win_sparkle_set_did_not_find_update_callback null",
      "win_sparkle_check_update_with_ui",
      "win_sparkle_init",
      "win_sparkle_cleanup",
  };
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(g_callback_calls, 0);
}

struct CheckCase {
  const wchar_t* check_result;  // WINSPARKLE_CHECK_RESULT, or none
  int can_shutdown_answer;
  std::vector<std::string> callback_lines;
};

TEST_F(WinSparkleStandinTest, ChecksCallTheCallbacksOnAThreadOfTheirOwn) {
  const CheckCase cases[] = {
      {nullptr, 1, {"callback did_not_find_update"}},
      {L"none", 1, {"callback did_not_find_update"}},
      {L"update",
       1,
       {"callback did_find_update", "callback can_shutdown 1", "callback shutdown_request"}},
      {L"update", 0, {"callback did_find_update", "callback can_shutdown 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.check_result ? c.check_result : L"(unset)");
    ::DeleteFileW(path_.c_str());
    ::SetEnvironmentVariableW(L"WINSPARKLE_CHECK_RESULT", c.check_result);
    g_can_shutdown_answer = c.can_shutdown_answer;
    g_callback_calls = 0;
    g_callback_thread = 0;
    InstallCallbacks();
    win_sparkle_init();
    win_sparkle_check_update_without_ui();
    win_sparkle_cleanup();  // waits for the check

    std::vector<std::string> callbacks;
    for (const auto& line : Lines()) {
      // Matches at position 0 only: the setters' lines also contain "callback " but begin with
      // win_sparkle_.
      if (line.rfind("callback ", 0) == 0) callbacks.push_back(line);
    }
    EXPECT_EQ(callbacks, c.callback_lines);
    // Each callback that returns leaves one line, so the two counts must agree.
    EXPECT_EQ(g_callback_calls, static_cast<int>(c.callback_lines.size()));
    // Without this, the 0 from the reset would pass the next comparison though no callback had
    // run.
    EXPECT_NE(g_callback_thread, 0u);
    EXPECT_NE(g_callback_thread, ::GetCurrentThreadId());
  }
}

TEST_F(WinSparkleStandinTest, WithoutAJournalNothingIsWritten) {
  ::SetEnvironmentVariableW(L"WINSPARKLE_JOURNAL", nullptr);
  InstallCallbacks();
  win_sparkle_init();
  win_sparkle_check_update_with_ui();
  win_sparkle_cleanup();
  EXPECT_EQ(::GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES);
  // The check still ran: with no result set it finds no update and makes a single callback.
  EXPECT_EQ(g_callback_calls, 1);
}

}  // namespace
