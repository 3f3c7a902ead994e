/*
 * Checks how the standard method codec lays out calls and reply envelopes. Calls are encoded and
 * decoded against the same bytes. Envelopes are encoded in one test and decoded in two others,
 * where a RecordingResult shows how the result was completed, or that a malformed envelope left it
 * alone. The channel depends on that last point, since it completes such a result itself as not
 * implemented.
 */
#include "flutter/standard_method_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hex.h"
#include "recording_result.h"

namespace flutter {
namespace {

using testing::Hex;
using testing::Outcome;
using testing::RecordingResult;

const StandardMethodCodec& Codec() { return StandardMethodCodec::GetInstance(); }

TEST(StandardMethodCodecTest, MethodCalls) {
  struct Case {
    const char* what;
    std::string method;
    EncodableValue arguments;
    std::vector<uint8_t> bytes;
  };
  // Name and arguments share one buffer, so padding counts from the start of the name. For "ab"
  // and 1.5, 07 02 61 62 06 fills five bytes and three zeros lead to offset 8. For "a" and the
  // int32 list, 07 01 61 09 01 is also five bytes, and the next multiple of 4 is again 8.
  const Case cases[] = {
      {"null arguments", "getPlatformVersion", EncodableValue(),
       Hex("07 12 67 65 74 50 6C 61 74 66 6F 72 6D 56 65 72 73 69 6F 6E 00")},
      {"map arguments", "open",
       EncodableValue(EncodableMap{{EncodableValue("imagePath"), EncodableValue("a.png")}}),
       Hex("07 04 6F 70 65 6E 0D 01 07 09 69 6D 61 67 65 50 61 74 68 07 05 61 2E 70 6E 67")},
      // The name's bytes count towards the double's alignment.
      {"double after the name", "ab", EncodableValue(1.5),
       Hex("07 02 61 62 06 00 00 00  00 00 00 00 00 00 F8 3F")},
      {"int32 list after the name", "a", EncodableValue(std::vector<int32_t>{3}),
       Hex("07 01 61 09 01 00 00 00  03 00 00 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MethodCall<EncodableValue> call(c.method, std::make_unique<EncodableValue>(c.arguments));
    auto encoded = Codec().EncodeMethodCall(call);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, c.bytes);

    auto decoded = Codec().DecodeMethodCall(c.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->method_name(), c.method);
    // Null arguments are decoded as a pointer to a null value, not as a null pointer, so a handler
    // can dereference them.
    ASSERT_NE(decoded->arguments(), nullptr);
    EXPECT_EQ(*decoded->arguments(), c.arguments);
  }
}

TEST(StandardMethodCodecTest, CallWithoutArgumentsSendsNull) {
  // A null pointer is encoded like a null value, as 00; a reader cannot tell the two apart.
  MethodCall<EncodableValue> call("a", nullptr);
  EXPECT_EQ(*Codec().EncodeMethodCall(call), Hex("07 01 61 00"));
}

TEST(StandardMethodCodecTest, Envelopes) {
  const EncodableValue details(7);
  struct Case {
    const char* what;
    std::unique_ptr<std::vector<uint8_t>> encoded;
    std::vector<uint8_t> bytes;
  };
  // Named variables because the success envelope takes its value by pointer.
  const EncodableValue yes(true), half(1.5), pair(std::vector<int32_t>{1, 2}),
      none(std::vector<int32_t>{}), small(42), big(int64_t{1} << 31);
  // The status byte counts towards alignment. 00 06 fills two bytes, so six zeros precede the
  // double; 00 09 02 fills three, so one zero precedes the int32 list. In the errors, 07 11 and 07
  // 17 are strings of 17 and 23 bytes, and an empty message is written as 00, not as 07 00.
  Case cases[] = {
      {"success true", Codec().EncodeSuccessEnvelope(&yes), Hex("00 01")},
      {"success without a value", Codec().EncodeSuccessEnvelope(), Hex("00 00")},
      {"success double after the status byte", Codec().EncodeSuccessEnvelope(&half),
       Hex("00 06 00 00 00 00 00 00  00 00 00 00 00 00 F8 3F")},
      {"success int32 list", Codec().EncodeSuccessEnvelope(&pair),
       Hex("00 09 02 00 01 00 00 00 02 00 00 00")},
      {"success empty int32 list", Codec().EncodeSuccessEnvelope(&none), Hex("00 09 00 00")},
      {"success int 42", Codec().EncodeSuccessEnvelope(&small), Hex("00 03 2A 00 00 00")},
      {"success int 2^31", Codec().EncodeSuccessEnvelope(&big),
       Hex("00 04 00 00 00 80 00 00 00 00")},
      {"error, null details",
       Codec().EncodeErrorEnvelope("INVALID_ARGUMENTS", "Invalid argument format"),
       Hex("01 07 11 49 4E 56 41 4C 49 44 5F 41 52 47 55 4D 45 4E 54 53 "
           "07 17 49 6E 76 61 6C 69 64 20 61 72 67 75 6D 65 6E 74 20 66 6F 72 6D 61 74 00")},
      {"error, empty message as null, details", Codec().EncodeErrorEnvelope("A", "", &details),
       Hex("01 07 01 41 00 03 07 00 00 00")},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.encoded) << c.what;
    EXPECT_EQ(*c.encoded, c.bytes) << c.what;
  }
}

TEST(StandardMethodCodecTest, DecodesReplyEnvelopes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Outcome::Kind kind;
    std::optional<EncodableValue> value;
    std::string code;
    std::string message;
  };
  // Null success values and null details reach the result as no value at all, and a null message
  // as an empty string. The fourth field, a stack trace, may be absent, null or a string; 07 02 73
  // 74 is accepted, but nothing of it is handed to the result.
  const Case cases[] = {
      {"success true", Hex("00 01"), Outcome::kSuccess, EncodableValue(true), "", ""},
      {"success null", Hex("00 00"), Outcome::kSuccess, std::nullopt, "", ""},
      {"success double", Hex("00 06 00 00 00 00 00 00  00 00 00 00 00 00 F8 3F"), Outcome::kSuccess,
       EncodableValue(1.5), "", ""},
      {"error, null message and details", Hex("01 07 01 41 00 00"), Outcome::kError, std::nullopt,
       "A", ""},
      {"error with details", Hex("01 07 01 41 07 01 6D 03 07 00 00 00"), Outcome::kError,
       EncodableValue(7), "A", "m"},
      {"error with a stack trace", Hex("01 07 01 41 07 01 6D 00 07 02 73 74"), Outcome::kError,
       std::nullopt, "A", "m"},
      {"error with a null stack trace", Hex("01 07 01 41 00 00 00"), Outcome::kError, std::nullopt,
       "A", ""},
      // Dart reads any status but 0 as an error.
      {"other status byte", Hex("02 07 01 41 00 00"), Outcome::kError, std::nullopt, "A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome;
    RecordingResult result(&outcome);
    ASSERT_TRUE(Codec().DecodeAndProcessResponseEnvelope(c.bytes.data(), c.bytes.size(), &result));
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.value, c.value);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.message, c.message);
  }
}

// The envelope has to be read to its end before the result is touched. In 00 01 01 the value true
// is readable, but the byte left over makes the whole reply invalid.
TEST(StandardMethodCodecTest, RejectsMalformedReplyEnvelopes) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"status only", Hex("00")},
      {"trailing byte after success", Hex("00 01 01")},
      {"truncated success value", Hex("00 03 01 00")},
      {"code not a string", Hex("01 03 01 00 00 00 00 00")},
      {"message not a string", Hex("01 07 01 41 01 00")},
      {"details missing", Hex("01 07 01 41 00")},
      {"stack trace not a string", Hex("01 07 01 41 00 00 01")},
      {"trailing byte after the stack trace", Hex("01 07 01 41 00 00 00 00")},
  };
  for (const auto& c : cases) {
    Outcome outcome;
    RecordingResult result(&outcome);
    EXPECT_FALSE(Codec().DecodeAndProcessResponseEnvelope(c.bytes.data(), c.bytes.size(), &result))
        << c.what;
    // No completion at all, which leaves the caller free to complete the result in its own way.
    EXPECT_EQ(outcome.calls, 0) << c.what;
  }
}

}  // namespace
}  // namespace flutter
