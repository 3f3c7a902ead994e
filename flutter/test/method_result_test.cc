/*
 * Checks the rule that a method result is completed once, for two kinds of result. Small functions
 * stand for the ways of answering; they take the base class by reference, so the same ones drive a
 * result that forwards to callbacks and a result that encodes a reply for the engine. The tests
 * answer twice, or not at all, and then compare a record of what came out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flutter/engine_method_result.h"
#include "flutter/method_result_functions.h"
#include "flutter/standard_method_codec.h"
#include "hex.h"

namespace flutter {
namespace {

using testing::Hex;

using Answer = std::function<void(MethodResult<EncodableValue>&)>;

const Answer kSuccess = [](MethodResult<EncodableValue>& r) { r.Success(EncodableValue(true)); };
const Answer kEmptySuccess = [](MethodResult<EncodableValue>& r) { r.Success(); };
const Answer kError = [](MethodResult<EncodableValue>& r) { r.Error("A", "m"); };
// The int32 7 shows up in the encoded reply as 03 07 00 00 00, after the strings A and m.
const Answer kErrorWithDetails = [](MethodResult<EncodableValue>& r) {
  r.Error("A", "m", EncodableValue(7));
};
const Answer kNotImplemented = [](MethodResult<EncodableValue>& r) { r.NotImplemented(); };

TEST(MethodResultTest, OnlyTheFirstCompletionCounts) {
  struct Case {
    const char* what;
    Answer first;
    Answer second;
    std::string expected;
  };
  // Pairs of the same kind are here as well as mixed ones, since the guard must cover the whole
  // result and not one flag for each kind. Success followed by error, for example, must leave the
  // single entry "success".
  const Case cases[] = {
      {"success, then error", kSuccess, kError, "success"},
      {"success twice", kSuccess, kEmptySuccess, "success"},
      {"error, then success", kError, kSuccess, "error"},
      {"error, then not implemented", kErrorWithDetails, kNotImplemented, "error"},
      {"not implemented, then success", kNotImplemented, kSuccess, "not implemented"},
      {"not implemented twice", kNotImplemented, kNotImplemented, "not implemented"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    MethodResultFunctions<EncodableValue> result(
        [&](const EncodableValue*) { calls.push_back("success"); },
        [&](const std::string&, const std::string&, const EncodableValue*) {
          calls.push_back("error");
        },
        [&] { calls.push_back("not implemented"); });
    c.first(result);
    c.second(result);
    EXPECT_EQ(calls, std::vector<std::string>{c.expected}) << c.what;
  }
}

TEST(MethodResultTest, ACompletionWhoseFunctionIsLeftEmptyStillCounts) {
  // Each kind in turn has no function; completing with it calls nothing and
  // still ends the result, so the other kinds' functions are not called.
  const Answer answers[] = {kSuccess, kError, kNotImplemented};
  // The index picks both the function to clear and the answer to give first, so the order of
  // answers must match the three tests of empty below: 0 success, 1 error, 2 not implemented.
  for (size_t empty = 0; empty < 3; ++empty) {
    std::vector<std::string> calls;
    std::function<void(const EncodableValue*)> on_success = [&](const EncodableValue*) {
      calls.push_back("success");
    };
    std::function<void(const std::string&, const std::string&, const EncodableValue*)> on_error =
        [&](const std::string&, const std::string&, const EncodableValue*) {
          calls.push_back("error");
        };
    std::function<void()> on_not_implemented = [&] { calls.push_back("not implemented"); };
    if (empty == 0) on_success = nullptr;
    if (empty == 1) on_error = nullptr;
    if (empty == 2) on_not_implemented = nullptr;
    MethodResultFunctions<EncodableValue> result(on_success, on_error, on_not_implemented);
    answers[empty](result);
    // Tries the three kinds again, including the one already used. Two of them have functions, so
    // a result still open would leave an entry in calls.
    for (const Answer& later : answers) later(result);
    EXPECT_TRUE(calls.empty()) << "kind " << empty << " left empty";
  }
}

TEST(EngineMethodResultTest, SendsExactlyOneReply) {
  struct Case {
    const char* what;
    Answer answer;  // null: dropped unanswered
    std::vector<uint8_t> reply;
  };
  const Case cases[] = {
      {"success", kSuccess, Hex("00 01")},
      {"success without a value", kEmptySuccess, Hex("00 00")},
      {"error with details", kErrorWithDetails, Hex("01 07 01 41 07 01 6D 03 07 00 00 00")},
      {"not implemented", kNotImplemented, {}},
      // The sender must not wait forever for a handler that gave up.
      {"dropped unanswered", nullptr, {}},
  };
  for (const Case& c : cases) {
    // Outlives the inner scope because a result dropped unanswered sends its reply from its
    // destructor, when that scope ends.
    std::vector<std::vector<uint8_t>> replies;
    {
      EngineMethodResult<EncodableValue> result(
          [&](const uint8_t* reply, size_t size) { replies.emplace_back(reply, reply + size); },
          &StandardMethodCodec::GetInstance());
      if (c.answer) {
        c.answer(result);
        // An extra completion after the real one; it must not produce a second reply.
        kSuccess(result);
      }
    }
    // The outer list has one element even where c.reply is empty, so those cases demand one reply
    // of zero bytes and fail if there is none.
    EXPECT_EQ(replies, std::vector<std::vector<uint8_t>>{c.reply}) << c.what;
  }
}

}  // namespace
}  // namespace flutter
