#include "flutter_support/method_dispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "failing_allocator.h"
#include "recording_result.h"

namespace flutter_support {
namespace {

using flutter::EncodableValue;
using flutter::testing::Outcome;
using flutter::testing::RecordingResult;

void AnswerOne(MethodResult& result) { result.Success(EncodableValue(1)); }
void AnswerTwo(MethodResult& result) { result.Success(EncodableValue(2)); }
void RunOutOfMemory(MethodResult&) { throw std::bad_alloc(); }
void FailAfterAnswering(MethodResult& result) {
  result.Success(EncodableValue(3));
  throw std::runtime_error("after the answer");
}

using TestMethod = Method<void (*)(MethodResult& result)>;
constexpr TestMethod kTable[] = {
    {"one", &AnswerOne},
    {"two", &AnswerTwo},
    {"one", &AnswerTwo},  // never reached: the first entry of a name wins
    {"outOfMemory", &RunOutOfMemory},
    {"failAfterAnswering", &FailAfterAnswering},
};

void AnswerSeven(MethodResult& result) noexcept { result.Error("SEVEN", "seven"); }
constexpr CallGuard kGuard{"test channel", &AnswerSeven};

Outcome Dispatch(const std::string& name) {
  Outcome outcome;
  RecordingResult result(&outcome);
  DispatchMethodCall(kGuard, kTable, MethodCall(name, nullptr), result,
                     [&](const TestMethod& method) { method.run(result); });
  EXPECT_EQ(outcome.calls, 1) << name << ": answered exactly once";
  return outcome;
}

TEST(DispatchMethodCall, RunsTheFirstEntryOfTheExactNameAndAnswersOthersNotImplemented) {
  const struct {
    const char* name;
    Outcome::Kind kind;
    int value;
  } cases[] = {
      {"one", Outcome::kSuccess, 1},          {"two", Outcome::kSuccess, 2},
      {"One", Outcome::kNotImplemented, 0},   {"one ", Outcome::kNotImplemented, 0},
      {"on", Outcome::kNotImplemented, 0},    {"", Outcome::kNotImplemented, 0},
      {"three", Outcome::kNotImplemented, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Dispatch(c.name);
    EXPECT_EQ(outcome.kind, c.kind);
    if (c.kind == Outcome::kSuccess) {
      EXPECT_EQ(outcome.value, EncodableValue(c.value));
    }
  }
}

TEST(DispatchMethodCall, AnExceptionBeforeTheAnswerGetsTheChannelsFailureAnswerAndOneLine) {
  ::testing::internal::CaptureStderr();
  const Outcome outcome = Dispatch("outOfMemory");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome.kind, Outcome::kError);
  EXPECT_EQ(outcome.code, "SEVEN");
  EXPECT_THAT(log, ::testing::StartsWith("test channel: "));
}

TEST(DispatchMethodCall, AnExceptionAfterTheAnswerKeepsTheAnswer) {
  ::testing::internal::CaptureStderr();
  const Outcome outcome = Dispatch("failAfterAnswering");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome.kind, Outcome::kSuccess);
  EXPECT_EQ(outcome.value, EncodableValue(3));
  EXPECT_THAT(log, ::testing::HasSubstr("after the answer"));
}

TEST(AnswerInternalError, AnswersTheErrorAndWithNoMemoryLeftDoesNotThrow) {
  Outcome outcome;
  RecordingResult result(&outcome);
  AnswerInternalError(result);
  EXPECT_EQ(outcome.kind, Outcome::kError);
  EXPECT_EQ(outcome.code, "INTERNAL_ERROR");
  EXPECT_EQ(outcome.message, "The call could not be answered");
  EXPECT_FALSE(outcome.value.has_value());

  // Recording the answer needs memory: none is left, and the function, which
  // may not throw, ends the attempt quietly.
  Outcome starved;
  RecordingResult starved_result(&starved);
  test_support::FailAllocationsAfter(0);
  AnswerInternalError(starved_result);
  EXPECT_GT(test_support::StopFailingAllocations(), 0);
}

}  // namespace
}  // namespace flutter_support
