#include "driver_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace dart_app {
namespace {

TEST(DriverProtocolTest, ParsesTheOps) {
  // The message travels as Base64: "AQI=" is the two bytes 1 and 2.
  auto send = ParseDriverRequest(R"({"op":"send","id":3,"channel":"a/b","message":"AQI="})");
  ASSERT_TRUE(std::holds_alternative<SendRequest>(send));
  EXPECT_EQ(std::get<SendRequest>(send).id, 3);
  EXPECT_EQ(std::get<SendRequest>(send).channel, "a/b");
  EXPECT_EQ(std::get<SendRequest>(send).message, (std::vector<uint8_t>{1, 2}));
  // An empty message is a valid request; a missing one is refused further down.
  auto empty = ParseDriverRequest(R"({"op":"send","id":4,"channel":"c","message":""})");
  ASSERT_TRUE(std::holds_alternative<SendRequest>(empty));
  EXPECT_TRUE(std::get<SendRequest>(empty).message.empty());

  EXPECT_TRUE(std::holds_alternative<ShowRequest>(ParseDriverRequest(R"({"op":"show"})")));
  EXPECT_TRUE(std::holds_alternative<CloseRequest>(ParseDriverRequest(R"({"op":"close"})")));
  EXPECT_TRUE(std::holds_alternative<StateRequest>(ParseDriverRequest(R"({"op":"state"})")));
  EXPECT_TRUE(std::holds_alternative<ReleaseRequest>(ParseDriverRequest(R"({"op":"release"})")));
}

TEST(DriverProtocolTest, AHoldLastsItsMillisecondsOrUntilReleased) {
  // A missing "ms" and a null one both give an empty optional, which differs from 0: zero is a
  // hold with a length, empty is a hold without one.
  const struct {
    const char* line;
    std::optional<uint32_t> ms;
  } cases[] = {
      {R"({"op":"hold","ms":8000})", 8000u},
      {R"({"op":"hold","ms":0})", 0u},
      {R"({"op":"hold","ms":4294967294})", 4294967294u},
      {R"({"op":"hold"})", std::nullopt},
      {R"({"op":"hold","ms":null})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto request = ParseDriverRequest(c.line);
    ASSERT_TRUE(std::holds_alternative<HoldRequest>(request)) << c.line;
    EXPECT_EQ(std::get<HoldRequest>(request).ms, c.ms) << c.line;
  }
  // The largest length accepted is 4294967294. One more still fits 32 bits but is refused, so that
  // value never arrives as a length. Numbers in quotes are not converted.
  for (const char* line : {R"({"op":"hold","ms":-1})", R"({"op":"hold","ms":1.5})",
                           R"({"op":"hold","ms":"10"})", R"({"op":"hold","ms":4294967295})"}) {
    EXPECT_TRUE(std::holds_alternative<BadRequest>(ParseDriverRequest(line))) << line;
  }
  EXPECT_EQ(HeldLine(8001), R"({"held_ms":8001,"op":"ok"})");
}

TEST(DriverProtocolTest, AHelloSaysWhetherTheClientListens) {
  const struct {
    const char* line;
    bool listen;
  } cases[] = {
      {R"({"op":"hello","listen":false})", false},
      {R"({"op":"hello","listen":true})", true},
      {R"({"op":"hello"})", true},
  };
  for (const auto& c : cases) {
    auto request = ParseDriverRequest(c.line);
    ASSERT_TRUE(std::holds_alternative<HelloRequest>(request)) << c.line;
    EXPECT_EQ(std::get<HelloRequest>(request).listen, c.listen) << c.line;
  }
  for (const char* line : {R"({"op":"hello","listen":0})", R"({"op":"hello","listen":"no"})",
                           R"({"op":"hello","listen":null})"}) {
    EXPECT_TRUE(std::holds_alternative<BadRequest>(ParseDriverRequest(line))) << line;
  }
}

TEST(DriverProtocolTest, LinesItCannotServeAreBadRequests) {
  // The cases fail at different stages: text that is not JSON, JSON that is not an object, an "op"
  // that is missing, not a string or unknown, and last a send with a missing or unusable field.
  for (const char* line : {
           "", "hello", "[]", R"("send")", R"({})", R"({"op":5})", R"({"op":"dance"})",
           R"({"op":"send","channel":"a","message":""})",           // no id
           R"({"op":"send","id":1.5,"channel":"a","message":""})",  // id not an integer
           R"({"op":"send","id":9223372036854775808,"channel":"a","message":""})",  // > int64
           R"({"op":"send","id":1,"message":""})",                                  // no channel
           R"({"op":"send","id":1,"channel":"a"})",                                 // no message
           R"({"op":"send","id":1,"channel":"a","message":"A"})",                   // not Base64
       }) {
    auto request = ParseDriverRequest(line);
    ASSERT_TRUE(std::holds_alternative<BadRequest>(request)) << line;
    // The message must say something, since it is what an error answer would carry.
    EXPECT_FALSE(std::get<BadRequest>(request).message.empty()) << line;
  }
}

TEST(DriverProtocolTest, WritesTheAnswerLines) {
  const uint8_t bytes[] = {0, 1};
  EXPECT_EQ(ReplyLine(7, bytes, 2), R"({"id":7,"op":"reply","reply":"AAE="})");
  // A null pointer with size 0 is a legal empty reply and is written as an empty string, not as
  // null.
  EXPECT_EQ(ReplyLine(8, nullptr, 0), R"({"id":8,"op":"reply","reply":""})");
  EXPECT_EQ(MessageLine("c/d", bytes, 1), R"({"channel":"c/d","message":"AA==","op":"message"})");
  EXPECT_EQ(OkLine(), R"({"op":"ok"})");
  EXPECT_EQ(ErrorLine("no"), R"({"message":"no","op":"error"})");
  // The fields are visible, x, y, width, height and dpi in this order, as the expected line shows;
  // a negative x must survive.
  WindowState window{true, -8, 10, 1920, 1080, 144};
  EXPECT_EQ(StateLine({"a b"}, {"first-frame"}, &window),
            R"({"arguments":["a b"],"journal":["first-frame"],"op":"state",)"
            R"("window":{"dpi":144,"height":1080,"visible":true,"width":1920,"x":-8,"y":10}})");
  // Without a window the key stays and holds null, so a reader can rely on finding it.
  EXPECT_EQ(StateLine({}, {}, nullptr),
            R"({"arguments":[],"journal":[],"op":"state","window":null})");
}

TEST(DriverProtocolTest, AnswersStayOneLineOfValidJsonWhateverTheText) {
  // Text that is not UTF-8 reaches the lines from the native side (a
  // channel name) and from the parser (its quote of a bad line).
  const std::string bad_utf8 = "a\xFF\xC3";
  // The line feed and the control character matter too: if the parser's message quotes them, they
  // must come out escaped, or one answer would be read as two lines.
  auto request = ParseDriverRequest(bad_utf8 + "\n\x01");
  ASSERT_TRUE(std::holds_alternative<BadRequest>(request));
  const uint8_t byte = 7;
  for (const std::string& line :
       {ErrorLine(std::get<BadRequest>(request).message), MessageLine(bad_utf8, &byte, 1),
        StateLine({bad_utf8}, {"message " + bad_utf8}, nullptr)}) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
  }
  // Each broken byte becomes its own U+FFFD: FF can never occur in UTF-8, and C3 opens a sequence
  // that has no second byte.
  EXPECT_EQ(nlohmann::json::parse(MessageLine(bad_utf8, &byte, 1))["channel"], "a\uFFFD\uFFFD");
  // The smallest 64-bit id is accepted, while one above the largest was refused earlier. The
  // unknown key "extra" does not spoil the request.
  EXPECT_EQ(std::get<SendRequest>(
                ParseDriverRequest(R"({"op":"send","id":-9223372036854775808,"channel":"\u00e9",)"
                                   R"("message":"","extra":[1]})"))
                .id,
            INT64_MIN);
}

}  // namespace
}  // namespace dart_app
