#include "update_channel.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <flutter/method_call.h>
#include <flutter/standard_method_codec.h>

#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "fake_messenger.h"
#include "recording_result.h"
#include "temporary_file.h"

namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::testing::FakeMessenger;
using flutter::testing::Outcome;
using flutter::testing::RecordingResult;

constexpr char kChannel[] = "com.tessary.update";
constexpr wchar_t kJournalVariable[] = L"WINSPARKLE_JOURNAL";

EncodableValue Map(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map.emplace(EncodableValue(key), value);
  return EncodableValue(map);
}

const std::string kUrl = "https://updates.example/appcast.xml";
// Built from kUrl, so it has to stay below it. The settings come first and win_sparkle_init last,
// as in Initialize.
const std::vector<std::string> kStart = {
    "win_sparkle_set_appcast_url \"" + kUrl + "\"",
    "win_sparkle_set_can_shutdown_callback callback",
    "win_sparkle_set_shutdown_request_callback callback",
    "win_sparkle_set_did_find_update_callback callback",
    "win_sparkle_set_did_not_find_update_callback callback",
    "win_sparkle_init",
};

// Initialize sets automatic checks straight after the URL, hence index 1.
std::vector<std::string> WithAutomaticCheck(std::vector<std::string> calls) {
  calls.insert(calls.begin() + 1, "win_sparkle_set_automatic_check_for_updates 1");
  return calls;
}

struct Answer {
  Outcome outcome;
  // The WinSparkle functions the call made, in order.
  std::vector<std::string> calls;
};

// A bridge on the test messenger, its WinSparkle calls read back from the
// stand-in library's journal.
class UpdateBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(journal_.made());
    bridge_ = std::make_unique<UpdateChannel>(&messenger_);
  }

  void TearDown() override { bridge_.reset(); }

  // The journal's lines of calls into the library; its check threads' own
  // "callback ..." lines come at their own pace and are left out.
  std::vector<std::string> Journal() const {
    std::ifstream in(journal_.path().c_str());
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("callback ", 0) != 0) calls.push_back(line);
    }
    return calls;
  }

  // The start is a count taken from an earlier Journal(), so a late callback line cannot shift it.
  // It must not exceed the present number of lines.
  std::vector<std::string> CallsSince(size_t start) const {
    std::vector<std::string> calls = Journal();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(start));
    return calls;
  }

  // Deliver has run the handler by the time it returns, so the reply and the library calls can
  // both be read straight after it.
  Answer Call(const std::string& method, std::optional<EncodableValue> arguments = std::nullopt) {
    const size_t start = Journal().size();
    const flutter::MethodCall<EncodableValue> call(
        method, arguments ? std::make_unique<EncodableValue>(*arguments) : nullptr);
    const auto& codec = flutter::StandardMethodCodec::GetInstance();
    const auto replies = messenger_.Deliver(kChannel, *codec.EncodeMethodCall(call));
    Answer answer;
    EXPECT_EQ(replies->size(), 1u) << method;
    // The channel answers a method it does not know with zero bytes, which is no envelope to
    // decode, so this case is settled by hand. With no reply or several, the outcome keeps its
    // initial state and the expectation above reports it.
    if (replies->size() == 1 && replies->front().empty()) {
      answer.outcome.kind = Outcome::kNotImplemented;
    } else if (replies->size() == 1) {
      RecordingResult result(&answer.outcome);
      EXPECT_TRUE(codec.DecodeAndProcessResponseEnvelope(replies->front().data(),
                                                         replies->front().size(), &result));
    }
    answer.calls = CallsSince(start);
    return answer;
  }

  void ExpectTrue(const Answer& answer) {
    EXPECT_EQ(answer.outcome.kind, Outcome::kSuccess);
    EXPECT_EQ(answer.outcome.value, EncodableValue(true));
  }

  void ExpectError(const Answer& answer, const char* code, const char* message) {
    EXPECT_EQ(answer.outcome.kind, Outcome::kError);
    EXPECT_EQ(answer.outcome.code, code);
    EXPECT_EQ(answer.outcome.message, message);
    EXPECT_FALSE(answer.outcome.value.has_value()) << "no details";
  }

  test_support::TemporaryFile journal_{L"wsj", kJournalVariable};
  FakeMessenger messenger_;
  // Declared after messenger_ and so destroyed before it, as the bridge needs its messenger for as
  // long as it lives.
  std::unique_ptr<UpdateChannel> bridge_;
};

// The first two methods need initialisation, which is checked before the arguments are read, so a
// valid silent flag changes nothing. The other three share a handler that just answers true.
TEST_F(UpdateBridge, BeforeInitializeChecksAreRefusedAndAcknowledgementsCallNothing) {
  for (const char* method : {"checkForUpdates", "restartApp"}) {
    SCOPED_TRACE(method);
    const Answer answer = Call(method, Map({{"silent", EncodableValue(true)}}));
    ExpectError(answer, "NOT_INITIALIZED", "WinSparkle not initialized");
    EXPECT_TRUE(answer.calls.empty());
  }
  for (const char* method : {"downloadUpdate", "installUpdate", "cancelUpdate"}) {
    SCOPED_TRACE(method);
    const Answer answer = Call(method);
    ExpectTrue(answer);
    EXPECT_TRUE(answer.calls.empty());
  }
}

// Tries another case, a trailing space, an empty name and a mere prefix of restartApp. The valid
// appcastUrl makes a loose match on initialize visible, since it would then start the library.
TEST_F(UpdateBridge, NamesMatchExactly) {
  for (const char* method : {"Initialize", "checkforupdates", "initialize ", "", "restart"}) {
    SCOPED_TRACE(method);
    const Answer answer = Call(method, Map({{"appcastUrl", EncodableValue(kUrl)}}));
    EXPECT_EQ(answer.outcome.kind, Outcome::kNotImplemented);
    EXPECT_TRUE(answer.calls.empty());
  }
}

TEST_F(UpdateBridge, BadInitializeArgumentsCallNothingAndLeaveTheBridgeUninitialised) {
  // The last string needs its length, 23, spelled out: built from the bare literal it would end at
  // the NUL after 18 characters and pass as a valid URL.
  const struct {
    const char* name;
    std::optional<EncodableValue> arguments;
    const char* message;
  } cases[] = {
      {"no arguments", std::nullopt, "Arguments must be a map"},
      {"a list", EncodableValue(EncodableList{EncodableValue(kUrl)}), "Arguments must be a map"},
      {"a string", EncodableValue(kUrl), "Arguments must be a map"},
      {"no appcastUrl", Map({{"automaticallyChecksForUpdates", EncodableValue(true)}}),
       "Missing appcastUrl"},
      {"a number", Map({{"appcastUrl", EncodableValue(5)}}), "appcastUrl must be a string"},
      {"null", Map({{"appcastUrl", EncodableValue()}}), "appcastUrl must be a string"},
      // WinSparkle would get the address cut at the NUL.
      {"a string holding U+0000",
       Map({{"appcastUrl", EncodableValue(std::string("https://a.example/\0.xml", 23))}}),
       "appcastUrl must be a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = Call("initialize", c.arguments);
    ExpectError(answer, "INVALID_ARGUMENTS", c.message);
    EXPECT_TRUE(answer.calls.empty());
    // All cases share one bridge, so a case that wrongly marked it initialised would show up here.
    ExpectError(Call("checkForUpdates"), "NOT_INITIALIZED", "WinSparkle not initialized");
  }
}

TEST_F(UpdateBridge, InitializeStartsTheLibraryAndTurnsAutomaticChecksOnOnlyForTrue) {
  // Only a boolean true counts; the integer and the string are ignored, not refused. Each case
  // after the first is also a repeated initialize.
  const struct {
    const char* name;
    std::optional<EncodableValue> automatic;
    std::vector<std::string> calls;
  } cases[] = {
      {"missing", std::nullopt, kStart},
      {"false", EncodableValue(false), kStart},
      {"the integer 1", EncodableValue(1), kStart},
      {"the string true", EncodableValue("true"), kStart},
      {"true", EncodableValue(true), WithAutomaticCheck(kStart)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncodableMap arguments{{EncodableValue("appcastUrl"), EncodableValue(kUrl)}};
    if (c.automatic)
      arguments.emplace(EncodableValue("automaticallyChecksForUpdates"), *c.automatic);
    const Answer answer = Call("initialize", EncodableValue(arguments));
    ExpectTrue(answer);
    // Each call runs every step again, win_sparkle_init included.
    EXPECT_EQ(answer.calls, c.calls);
  }
}

TEST_F(UpdateBridge, OnceInitialisedChecksRunWithUserInterfaceUnlessSilentIsTrue) {
  ExpectTrue(Call("initialize", Map({{"appcastUrl", EncodableValue(kUrl)}})));
  const std::string with_ui = "win_sparkle_check_update_with_ui";
  const std::string without_ui = "win_sparkle_check_update_without_ui";
  // Whatever is not a boolean true under silent falls back to the visible check, arguments that
  // are no map included, where initialize would refuse them. restartApp does not read its
  // arguments.
  const struct {
    const char* name;
    const char* method;
    std::optional<EncodableValue> arguments;
    std::string call;
  } cases[] = {
      {"silent true", "checkForUpdates", Map({{"silent", EncodableValue(true)}}), without_ui},
      {"silent false", "checkForUpdates", Map({{"silent", EncodableValue(false)}}), with_ui},
      {"silent the string true", "checkForUpdates", Map({{"silent", EncodableValue("true")}}),
       with_ui},
      {"no silent key", "checkForUpdates", Map({}), with_ui},
      {"no arguments", "checkForUpdates", std::nullopt, with_ui},
      {"not a map", "checkForUpdates", EncodableValue(EncodableList{EncodableValue(true)}),
       with_ui},
      {"restart", "restartApp", std::nullopt, with_ui},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = Call(c.method, c.arguments);
    ExpectTrue(answer);
    EXPECT_EQ(answer.calls, std::vector<std::string>{c.call});
  }
  // A failed initialize on an initialised bridge changes nothing.
  ExpectError(Call("initialize", Map({})), "INVALID_ARGUMENTS", "Missing appcastUrl");
  EXPECT_EQ(Call("checkForUpdates").calls, std::vector<std::string>{with_ui});
}

// Each allocation of a call in turn fails. The bridge answers at most once,
// never lets the failure out (a handler on the engine's messenger would end
// the process), and answers INTERNAL_ERROR where the failure left a method
// before its answer; where it struck while the answer was being sent, the
// channel answers empty. Failures in the channel's decoding, before the
// bridge is reached, leave the test messenger.
TEST_F(UpdateBridge, RunningOutOfMemoryInACallAnswersAnErrorInsteadOfThrowing) {
  const auto& codec = flutter::StandardMethodCodec::GetInstance();
  // The initialize case has to come first: its run in which nothing fails leaves the bridge
  // initialised, without which checkForUpdates would answer NOT_INITIALIZED in place of its
  // success.
  const struct {
    const char* method;
    std::optional<EncodableValue> arguments;
    // Whether the method allocates before it answers (the others' first
    // allocation is their answer's).
    bool allocates_before_answering;
  } cases[] = {
      {"initialize",
       Map({{"appcastUrl", EncodableValue(kUrl)},
            {"automaticallyChecksForUpdates", EncodableValue(true)}}),
       true},
      {"checkForUpdates", Map({{"silent", EncodableValue(true)}}), false},
      {"installUpdate", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const flutter::MethodCall<EncodableValue> call(
        c.method, c.arguments ? std::make_unique<EncodableValue>(*c.arguments) : nullptr);
    // Encoded once, before any failure is armed, so the allocations counted below are those of the
    // delivery.
    const std::vector<uint8_t> message = *codec.EncodeMethodCall(call);
    int internal_errors = 0;
    // There is no fixed upper bound. If a delivery makes n allocations, runs 0 to n - 1 each lose
    // one of them, and run n loses none and ends the loop.
    for (long allocation = 0;; ++allocation) {
      SCOPED_TRACE("allocation " + std::to_string(allocation) + " fails");
      FakeMessenger::Replies replies;
      bool left_the_messenger = false;
      // Armed last and disarmed right after the delivery, because the trace text above and the
      // test framework's own checks allocate too.
      test_support::FailOneAllocationAfter(allocation);
      try {
        replies = messenger_.Deliver(kChannel, message);
      } catch (const std::bad_alloc&) {
        left_the_messenger = true;
      }
      if (test_support::StopFailingAllocations() == 0) {
        ASSERT_FALSE(left_the_messenger);
        ASSERT_EQ(replies->size(), 1u);
        Outcome outcome;
        RecordingResult result(&outcome);
        EXPECT_TRUE(codec.DecodeAndProcessResponseEnvelope(replies->front().data(),
                                                           replies->front().size(), &result));
        EXPECT_EQ(outcome.kind, Outcome::kSuccess) << "no failure: the normal answer";
        break;
      }
      // The first condition must stay first: when Deliver threw, replies was never assigned and
      // must not be dereferenced.
      if (left_the_messenger || replies->empty() || replies->front().empty()) continue;
      ASSERT_EQ(replies->size(), 1u);
      Outcome outcome;
      RecordingResult result(&outcome);
      ASSERT_TRUE(codec.DecodeAndProcessResponseEnvelope(replies->front().data(),
                                                         replies->front().size(), &result));
      if (outcome.kind == Outcome::kError && outcome.code == "INTERNAL_ERROR") {
        EXPECT_EQ(outcome.message, "The call could not be answered");
        ++internal_errors;
      } else {
        EXPECT_EQ(outcome.kind, Outcome::kSuccess);
      }
    }
    // Works both ways: initialize must have given INTERNAL_ERROR at least once, while one such
    // answer from either of the others fails the test.
    EXPECT_EQ(internal_errors > 0, c.allocates_before_answering);
  }
}

TEST_F(UpdateBridge, GoingAwayCleansUpOnceIfInitialisedAndCallsNothingOtherwise) {
  bridge_.reset();
  EXPECT_TRUE(Journal().empty());

  bridge_ = std::make_unique<UpdateChannel>(&messenger_);
  for (int i = 0; i < 2; ++i) {
    ExpectTrue(Call("initialize", Map({{"appcastUrl", EncodableValue(kUrl)}})));
  }
  const size_t start = Journal().size();
  bridge_.reset();
  EXPECT_EQ(CallsSince(start), std::vector<std::string>{"win_sparkle_cleanup"});
}

}  // namespace
