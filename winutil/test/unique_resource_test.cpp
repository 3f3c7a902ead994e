/*
 * Checks the owners by their effect on the system rather than by their own state alone: a named
 * mutex vanishes once its last handle is closed. The function lookup and the scope guard are
 * tested here as well, the guard by counting its runs.
 */
#include <winutil/get_function.h>
#include <winutil/scope_exit.h>
#include <winutil/unique_resource.h>

#include <gtest/gtest.h>

namespace {

// A named mutex lives exactly as long as its last handle: opening it by
// name shows whether the owner really closed it.
bool MutexExists(const wchar_t* name) {
  // The probe is itself an owner, so its handle closes on return and does not keep the mutex alive
  // for the next check.
  winutil::UniqueHandle probe(::OpenMutexW(SYNCHRONIZE, FALSE, name));
  return probe.is_valid();
}

TEST(UniqueHandleTest, ClosesTheKernelObjectWhenTheScopeEnds) {
  const wchar_t* name = L"Local\\winutil_test_mutex";
  {
    winutil::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, name));
    ASSERT_TRUE(mutex.is_valid());
    EXPECT_TRUE(MutexExists(name));

    // The mutex must survive the move: the handle changes owner without being closed, and only the
    // end of the scope closes it.
    winutil::UniqueHandle moved = std::move(mutex);
    EXPECT_FALSE(mutex.is_valid());
    EXPECT_TRUE(MutexExists(name));
  }
  EXPECT_FALSE(MutexExists(name));
}

TEST(UniqueFileHandleTest, TreatsInvalidHandleValueAsEmpty) {
  winutil::UniqueFileHandle missing(::CreateFileW(L"Z:\\no\\such\\folder\\file.txt", GENERIC_READ,
                                                  0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(missing.is_valid());
  EXPECT_EQ(missing.get(), INVALID_HANDLE_VALUE);
}

TEST(GetFunctionTest, FindsPresentFunctionsAndAnswersNullForMissingOnes) {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto get_tick = winutil::GetFunction<decltype(::GetTickCount64)>(kernel, "GetTickCount64");
  ASSERT_NE(get_tick, nullptr);
  EXPECT_GT(get_tick(), 0u);
  EXPECT_EQ(winutil::GetFunction<decltype(::GetTickCount64)>(kernel, "NoSuchFunction"), nullptr);
  // A null module is answered before GetProcAddress is asked, even for a name that exists.
  EXPECT_EQ(winutil::GetFunction<decltype(::GetTickCount64)>(nullptr, "GetTickCount64"), nullptr);
}

TEST(ScopeExitTest, RunsOnceWhetherEarlyOrAtScopeEnd) {
  int runs = 0;
  {
    winutil::ScopeExit guard([&] { ++runs; });
    // Disarms the guard, so its destructor at the closing brace adds nothing and the count stays
    // 1.
    guard.RunNow();
  }
  EXPECT_EQ(runs, 1);
  {
    winutil::ScopeExit guard([&] { ++runs; });
  }
  EXPECT_EQ(runs, 2);
}

}  // namespace
