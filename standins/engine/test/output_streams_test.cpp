// FlutterDesktopResyncOutputStreams, called through the engine library as
// the host calls it after it attached a console.
#include <flutter_windows.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "temporary_file.h"

namespace tessary_engine {
namespace {

TEST(OutputStreamsTest, StandardErrorFollowsAStandardHandleSetAfterStart) {
  const test_support::TemporaryFile written_file(L"err");
  ASSERT_TRUE(written_file.made());
  HANDLE file =
      ::CreateFileW(written_file.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE original = ::GetStdHandle(STD_ERROR_HANDLE);

  // What attaching a console does: a new standard handle the C streams do
  // not know about yet.
  ::SetStdHandle(STD_ERROR_HANDLE, file);
  std::fputs("before\n", stderr);
  std::fflush(stderr);
  FlutterDesktopResyncOutputStreams();
  std::fputs("after\n", stderr);
  std::fflush(stderr);

  ::SetStdHandle(STD_ERROR_HANDLE, original);
  FlutterDesktopResyncOutputStreams();
  ::CloseHandle(file);

  const std::string written = written_file.Contents();
  EXPECT_EQ(written.find("before"), std::string::npos) << written;
  EXPECT_NE(written.find("after"), std::string::npos) << written;
}

}  // namespace
}  // namespace tessary_engine
