#include "flutter_window.h"

#include <gtest/gtest.h>

#include "hand_off.h"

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

}  // namespace
