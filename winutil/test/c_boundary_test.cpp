/*
 * Runs the guard templates with bodies that return and bodies that throw, and checks both the
 * answer and what reaches standard error. The throwing calls sit between CaptureStderr and
 * GetCapturedStderr, because the report goes to the process's own stderr. Table rows keep
 * captureless lambdas as plain function pointers, so one loop covers standard exceptions and a
 * thrown int alike.
 */
#include <winutil/c_boundary.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

TEST(Guarded, AnswersTheBodysValueOrTheFailureValueWhenItThrows) {
  EXPECT_EQ(winutil::Guarded("ok", -1, [] { return 4; }), 4);

  const struct {
    const char* name;
    void (*thrower)();
  } cases[] = {
      {"a standard exception", [] { throw std::runtime_error("broken"); }},
      {"out of memory", [] { throw std::bad_alloc(); }},
      {"not a standard exception", [] { throw 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    const int answer = winutil::Guarded("the export", -1, [&] {
      c.thrower();
      // Gives the lambda its int return type; an answer of 4 instead of -1 would mean the throw
      // was missed.
      return 4;
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, -1);
    // One line, naming where.
    EXPECT_EQ(said.rfind("the export: ", 0), 0u) << said;
    // The first newline must be the last character: "the export: broken\n" has it at 18 of 19.
    // Empty output would pass too, since size() - 1 wraps to npos, so the prefix check above is
    // needed.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
}

TEST(Guarded, WithoutAValueRunsTheBodyAndStopsWhatItThrows) {
  int runs = 0;
  winutil::Guarded("runs", [&] { ++runs; });
  ::testing::internal::CaptureStderr();
  winutil::Guarded("throws", [&] {
    // Counted before the throw, so a total of 2 proves this body was entered.
    ++runs;
    throw std::logic_error("wrong");
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "throws: wrong\n");
  EXPECT_EQ(runs, 2);
}

TEST(GuardedHResult, AnswersOutOfMemoryAsCOMDoesAndAnyOtherExceptionAsAFailure) {
  // S_FALSE is a success code other than S_OK, so this shows the body's result passes through
  // unchanged.
  EXPECT_EQ(winutil::GuardedHResult("ok", [] { return S_FALSE; }), S_FALSE);
  const struct {
    const char* name;
    void (*thrower)();
    HRESULT answer;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"a standard exception", [] { throw std::runtime_error("broken"); }, E_FAIL},
      {"not a standard exception", [] { throw 3; }, E_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    const HRESULT answer = winutil::GuardedHResult("the method", [&] {
      c.thrower();
      return S_OK;
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(said.rfind("the method: ", 0), 0u) << said;
  }
}

}  // namespace
