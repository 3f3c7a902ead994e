/*
 * Runs a method channel against a fake messenger in both directions and checks the exact bytes
 * that cross it. For incoming calls a test sets a handler, delivers an encoded call and looks at
 * the list of replies that the delivery returns. For outgoing calls it invokes a method, inspects
 * the message the fake kept, and plays the receiver by calling the reply function stored with that
 * message.
 */
#include "flutter/method_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_messenger.h"
#include "flutter/method_result_functions.h"
#include "flutter/standard_method_codec.h"
#include "hex.h"
#include "recording_result.h"

namespace flutter {
namespace {

using testing::FakeMessenger;
using testing::Hex;
using testing::Outcome;
using testing::RecordingResult;

using Channel = MethodChannel<EncodableValue>;
using Result = std::unique_ptr<MethodResult<EncodableValue>>;

constexpr char kName[] = "glimrascan";

const StandardMethodCodec* Codec() { return &StandardMethodCodec::GetInstance(); }

// "open" with {"imagePath": "a.png"}
std::vector<uint8_t> OpenCall() {
  // 07 04 starts the name, a string of four bytes; 0D 01 is a map of one entry, whose key (07 09)
  // and value (07 05) are strings of nine and five bytes. InvokeMethod must send these same bytes.
  return Hex("07 04 6F 70 65 6E 0D 01 07 09 69 6D 61 67 65 50 61 74 68 07 05 61 2E 70 6E 67");
}

TEST(MethodChannelTest, HandlerGetsTheCallAndItsAnswerIsTheReply) {
  FakeMessenger messenger;
  Channel channel(&messenger, kName, Codec());
  std::string method;
  EncodableValue path;
  channel.SetMethodCallHandler([&](const MethodCall<EncodableValue>& call, Result result) {
    method = call.method_name();
    const auto& arguments = std::get<EncodableMap>(*call.arguments());
    path = arguments.at(EncodableValue("imagePath"));
    result->Success(EncodableValue(true));
  });
  auto replies = messenger.Deliver(kName, OpenCall());
  EXPECT_EQ(method, "open");
  EXPECT_EQ(path, EncodableValue("a.png"));
  EXPECT_EQ(*replies, std::vector<std::vector<uint8_t>>{Hex("00 01")});
}

TEST(MethodChannelTest, HandlerMayAnswerAfterItReturns) {
  FakeMessenger messenger;
  Channel channel(&messenger, kName, Codec());
  Result kept;
  // Moving the result out keeps it alive after the handler returns. A result destroyed unanswered
  // would send the empty reply at once, and the check for no replies below would fail.
  channel.SetMethodCallHandler(
      [&](const MethodCall<EncodableValue>&, Result result) { kept = std::move(result); });
  auto replies = messenger.Deliver(kName, OpenCall());
  EXPECT_TRUE(replies->empty());
  kept->Error("A", "m");
  // A second completion must add no reply. The list holds just the error: status 01, the strings A
  // and m, then 00 because there are no details.
  kept->Success();
  EXPECT_EQ(*replies, std::vector<std::vector<uint8_t>>{Hex("01 07 01 41 07 01 6D 00")});
}

TEST(MethodChannelTest, HandlerCanBeReplacedAndRemoved) {
  FakeMessenger messenger;
  Channel channel(&messenger, kName, Codec());
  std::vector<int> seen;
  channel.SetMethodCallHandler([&](const MethodCall<EncodableValue>&, Result result) {
    seen.push_back(1), result->Success();
  });
  channel.SetMethodCallHandler([&](const MethodCall<EncodableValue>&, Result result) {
    seen.push_back(2), result->Success();
  });
  messenger.Deliver(kName, OpenCall());
  EXPECT_EQ(seen, std::vector<int>{2});
  // A null handler takes the registration out of the messenger instead of leaving an empty
  // function there to be called.
  channel.SetMethodCallHandler(nullptr);
  EXPECT_FALSE(messenger.HasHandler(kName));
}

TEST(MethodChannelTest, HandlerOutlivesTheChannelObject) {
  FakeMessenger messenger;
  // Declared outside the inner scope because the handler still writes to it after the channel
  // object is gone.
  bool called = false;
  {
    Channel channel(&messenger, kName, Codec());
    channel.SetMethodCallHandler([&](const MethodCall<EncodableValue>&, Result result) {
      called = true;
      result->Success();
    });
  }
  ASSERT_TRUE(messenger.HasHandler(kName));
  messenger.Deliver(kName, OpenCall());
  EXPECT_TRUE(called);
}

TEST(MethodChannelTest, UndecodableCallGetsTheEmptyReplyAndOneLine) {
  FakeMessenger messenger;
  Channel channel(&messenger, kName, Codec());
  bool called = false;
  channel.SetMethodCallHandler([&](const MethodCall<EncodableValue>&, Result) { called = true; });
  ::testing::internal::CaptureStderr();
  // The name is intact, but 0F stands where the type tag of the arguments belongs, and the codec
  // has no such type.
  auto replies = messenger.Deliver(kName, Hex("07 04 6F 70 65 6E 0F"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(called);
  // One reply of zero bytes, which is not the same as no reply: the sender still gets its answer.
  EXPECT_EQ(*replies, std::vector<std::vector<uint8_t>>{{}});
  EXPECT_NE(log.find(kName), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(MethodChannelTest, InvokeWithoutResultSendsWithoutAReplyHandler) {
  FakeMessenger messenger;
  Channel channel(&messenger, kName, Codec());
  channel.InvokeMethod("open", std::make_unique<EncodableValue>(EncodableMap{
                                   {EncodableValue("imagePath"), EncodableValue("a.png")}}));
  ASSERT_EQ(messenger.sent.size(), 1u);
  EXPECT_EQ(messenger.sent[0].channel, kName);
  EXPECT_EQ(messenger.sent[0].message, OpenCall());
  EXPECT_FALSE(messenger.sent[0].reply);
}

TEST(MethodChannelTest, InvokeWithResultReportsTheReply) {
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    Outcome::Kind kind;
  };
  // An empty reply and one that cannot be decoded both end as not implemented, so the caller's
  // result is completed in these cases too, and just once.
  const Case cases[] = {
      {"success", Hex("00 01"), Outcome::kSuccess},
      {"error", Hex("01 07 01 41 00 00"), Outcome::kError},
      {"empty reply", {}, Outcome::kNotImplemented},
      {"undecodable reply", Hex("00 0F"), Outcome::kNotImplemented},
  };
  for (const Case& c : cases) {
    FakeMessenger messenger;
    Channel channel(&messenger, kName, Codec());
    Outcome outcome;
    channel.InvokeMethod("open", nullptr, std::make_unique<RecordingResult>(&outcome));
    ASSERT_EQ(messenger.sent.size(), 1u);
    ASSERT_TRUE(messenger.sent[0].reply);
    ::testing::internal::CaptureStderr();
    messenger.sent[0].reply(c.reply.data(), c.reply.size());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    EXPECT_EQ(outcome.calls, 1) << c.what;
  }
}

TEST(MethodChannelTest, BufferControlMessages) {
  FakeMessenger messenger;
  Channel channel(&messenger, "a/b", Codec());
  channel.Resize(10);
  channel.SetWarnsOnOverflow(false);
  ASSERT_EQ(messenger.sent.size(), 2u);
  for (const auto& sent : messenger.sent) {
    EXPECT_EQ(sent.channel, "dev.flutter/channel-buffers");
  }
  // The arguments are a list of two: the channel name a/b, then int32 10 as 03 0A 00 00 00, which
  // takes no padding.
  EXPECT_EQ(messenger.sent[0].message,
            Hex("07 06 72 65 73 69 7A 65 0C 02 07 03 61 2F 62 03 0A 00 00 00"));
  // The flag travels inverted: SetWarnsOnOverflow(false) is sent as 01, true, meaning that
  // overflow is allowed.
  EXPECT_EQ(messenger.sent[1].message,
            Hex("07 08 6F 76 65 72 66 6C 6F 77 0C 02 07 03 61 2F 62 01"));
}

}  // namespace
}  // namespace flutter
