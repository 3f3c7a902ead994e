#include "flutter_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "failing_allocator.h"
#include "hand_off_record.h"
#include "later_copy.h"
#include "temporary_file.h"

namespace {

// Without a Dart program the view controller has no engine: creation fails,
// the window stays for its owner to destroy, and hand-offs are answered as
// not taken (nothing could relay them), so their senders keep them.
TEST(FlutterWindowWithoutEngine, FailsCreationAndAnswersHandOffsAsNotTaken) {
  FlutterWindow window(DartProjectSettings(L"no_such_project_folder"));
  ASSERT_FALSE(window.CreateTopLevel(L"tessary", {10, 10}, {640, 480}));
  ASSERT_NE(window.Handle(), nullptr);

  wchar_t tail[] = L"--file a.txt";
  COPYDATASTRUCT hand_off{kHandOffDataId, sizeof(tail), tail};
  COPYDATASTRUCT other{kHandOffDataId + 1, sizeof(tail), tail};
  EXPECT_EQ(::SendMessageW(window.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&hand_off)),
            FALSE);
  EXPECT_EQ(::SendMessageW(window.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), 0);
  // A font change without an engine gets the default handling only.
  EXPECT_EQ(::SendMessageW(window.Handle(), WM_FONTCHANGE, 0, 0), 0);
}

// The engine and Dart program stand-ins beside this binary (data\app.so),
// with the engine's journal in a file of the test's own.
class FlutterWindowWithEngine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(journal_.made()); }

  // How many messages the engine has been handed for the Dart program on the
  // launch-arguments channel.
  int Relayed() const {
    std::ifstream in(journal_.path().c_str());
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      if (line == std::string("message ") + kLaunchArgumentsChannel) ++count;
    }
    return count;
  }

  test_support::TemporaryFile journal_{L"fwj", L"TESSARY_ENGINE_JOURNAL"};
};

// Each allocation of the relay in turn fails (the UTF-8 copy, the channel,
// the call's encoding): the window answers 0, the process lives, and the
// later copy's send reports the refusal, as for any hand-off not taken, so
// that copy keeps its tail. A relay that went through answers 1.
TEST_F(FlutterWindowWithEngine, RunningOutOfMemoryWhileRelayingAHandOffAnswersZero) {
  FlutterWindow window(DartProjectSettings(L"data"));
  ASSERT_TRUE(window.CreateTopLevel(L"tessary", {10, 10}, {640, 480}));
  // Longer than any string kept inside its object, so converting it allocates.
  const wchar_t tail[] = L"--file \"C:\\Users\\someone\\Documents\\a long name.txt\"";

  int refused = 0;
  for (long allocation = 0;; ++allocation) {
    ASSERT_LT(allocation, 1000) << "the relay never completes";
    SCOPED_TRACE("allocation " + std::to_string(allocation) + " fails");
    const int relayed_before = Relayed();
    ::testing::internal::CaptureStderr();
    test_support::FailOneAllocationAfter(allocation);
    const bool taken = SendHandOffRecord(window.Handle(), tail, 5000);
    const long failed = test_support::StopFailingAllocations();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Relayed() - relayed_before, taken ? 1 : 0);
    if (failed == 0) {
      EXPECT_TRUE(taken) << "memory enough: relayed and answered 1";
      break;
    }
    if (!taken) {
      ++refused;
      EXPECT_THAT(log, ::testing::HasSubstr("window procedure: "));
    }
  }
  EXPECT_GT(refused, 0);
  // The window goes on relaying.
  EXPECT_TRUE(SendHandOffRecord(window.Handle(), tail, 5000));
}

}  // namespace
