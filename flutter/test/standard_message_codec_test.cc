/*
 * Checks the standard message codec against bytes written by hand. One table is run through both
 * encoding and decoding; further tests cover forms that are accepted but not written, stored
 * inputs that are hard on map keys, and values that cannot be encoded. The last part derives a
 * serializer with one more type: it handles its own tag and passes the rest to the base class,
 * which comes back to it for the elements of lists.
 */
#include "flutter/standard_message_codec.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "codec_inputs.h"
#include "hex.h"

namespace flutter {
namespace {

using testing::Concat;
using testing::Hex;
using testing::Repeat;

EncodableValue String(size_t length) { return EncodableValue(std::string(length, 'a')); }

struct WireCase {
  const char* what;
  // The C++ type of the value selects the tag, not its size: int64 -1 is written with tag 04 in
  // eight bytes although it would fit an int32.
  EncodableValue value;
  std::vector<uint8_t> bytes;
};

// Expected bytes are written out from the wire format, not produced by the
// codec: tag, size (1 byte below 254, FE + uint16, FF + uint32), zero
// padding of doubles and typed lists to their width from the message start.
std::vector<WireCase> WireCases() {
  // Sizes: 253 is FD, the last to fit one byte; 300 is 0x012C, so FE 2C 01; 70000 is 0x11170, so
  // FF 70 11 01 00. Padding: a lone double has its tag at offset 0 and seven zeros to reach 8. In
  // a list, 0C 01 06 fills three bytes, so five zeros follow. In the aligned map the tag is the
  // eighth byte and no zeros are needed. Empty int32 and float64 lists are padded although no
  // element follows.
  return {
      {"null", EncodableValue(), Hex("00")},
      {"true", EncodableValue(true), Hex("01")},
      {"false", EncodableValue(false), Hex("02")},
      {"int32 42", EncodableValue(42), Hex("03 2A 00 00 00")},
      {"int32 max", EncodableValue(2147483647), Hex("03 FF FF FF 7F")},
      {"int32 min", EncodableValue(-2147483647 - 1), Hex("03 00 00 00 80")},
      {"int64 2^31", EncodableValue(int64_t{1} << 31), Hex("04 00 00 00 80 00 00 00 00")},
      {"int64 -1", EncodableValue(int64_t{-1}), Hex("04 FF FF FF FF FF FF FF FF")},
      {"double 1.5 padded to 8", EncodableValue(1.5),
       Hex("06 00 00 00 00 00 00 00  00 00 00 00 00 00 F8 3F")},
      {"empty string", EncodableValue(""), Hex("07 00")},
      {"two-byte character", EncodableValue("\xC3\xA9"), Hex("07 02 C3 A9")},
      {"string of 253", String(253), Concat(Hex("07 FD"), Repeat('a', 253))},
      {"string of 254", String(254), Concat(Hex("07 FE FE 00"), Repeat('a', 254))},
      {"string of 300", String(300), Concat(Hex("07 FE 2C 01"), Repeat('a', 300))},
      {"string of 65535", String(65535), Concat(Hex("07 FE FF FF"), Repeat('a', 65535))},
      {"string of 65536", String(65536), Concat(Hex("07 FF 00 00 01 00"), Repeat('a', 65536))},
      {"string of 70000", String(70000), Concat(Hex("07 FF 70 11 01 00"), Repeat('a', 70000))},
      {"byte list", EncodableValue(std::vector<uint8_t>{1, 2, 255}), Hex("08 03 01 02 FF")},
      {"empty byte list", EncodableValue(std::vector<uint8_t>{}), Hex("08 00")},
      {"byte list of 254", EncodableValue(std::vector<uint8_t>(254, 7)),
       Concat(Hex("08 FE FE 00"), Repeat(7, 254))},
      {"int32 list padded to 4", EncodableValue(std::vector<int32_t>{1, 2}),
       Hex("09 02 00 00 01 00 00 00 02 00 00 00")},
      {"empty int32 list still padded", EncodableValue(std::vector<int32_t>{}), Hex("09 00 00 00")},
      {"int64 list padded to 8", EncodableValue(std::vector<int64_t>{-2}),
       Hex("0A 01 00 00 00 00 00 00  FE FF FF FF FF FF FF FF")},
      {"float64 list padded to 8", EncodableValue(std::vector<double>{1.5}),
       Hex("0B 01 00 00 00 00 00 00  00 00 00 00 00 00 F8 3F")},
      {"empty float64 list still padded", EncodableValue(std::vector<double>{}),
       Hex("0B 00 00 00 00 00 00 00")},
      {"float32 list padded to 4", EncodableValue(std::vector<float>{1.5f, -2.0f}),
       Hex("0E 02 00 00 00 00 C0 3F 00 00 00 C0")},
      {"list of three kinds",
       EncodableValue(EncodableList{EncodableValue(1), EncodableValue("a"), EncodableValue()}),
       Hex("0C 03 03 01 00 00 00 07 01 61 00")},
      {"empty list", EncodableValue(EncodableList{}), Hex("0C 00")},
      {"list of 254 nulls", EncodableValue(EncodableList(254)),
       Concat(Hex("0C FE FE 00"), Repeat(0, 254))},
      {"double inside a list", EncodableValue(EncodableList{EncodableValue(1.5)}),
       Hex("0C 01 06 00 00 00 00 00  00 00 00 00 00 00 F8 3F")},
      {"empty map", EncodableValue(EncodableMap{}), Hex("0D 00")},
      {"map of a string",
       EncodableValue(EncodableMap{{EncodableValue("imagePath"), EncodableValue("a.png")}}),
       Hex("0D 01 07 09 69 6D 61 67 65 50 61 74 68 07 05 61 2E 70 6E 67")},
      {"double already aligned in a map",
       EncodableValue(
           EncodableMap{{EncodableValue("k"), EncodableValue(EncodableList{EncodableValue(2.0)})}}),
       Hex("0D 01 07 01 6B 0C 01 06  00 00 00 00 00 00 00 40")},
      {"map with a non-string key",
       EncodableValue(EncodableMap{{EncodableValue(1), EncodableValue(true)}}),
       Hex("0D 01 03 01 00 00 00 01")},
  };
}

TEST(StandardMessageCodecTest, EncodesAndDecodesEveryKind) {
  const StandardMessageCodec& codec = StandardMessageCodec::GetInstance();
  for (const WireCase& c : WireCases()) {
    SCOPED_TRACE(c.what);
    auto encoded = codec.EncodeMessage(c.value);
    ASSERT_TRUE(encoded);
    // Each direction is compared with the table on its own. A round trip alone would pass if
    // writer and reader shared the same mistake.
    EXPECT_EQ(*encoded, c.bytes);
    auto decoded = codec.DecodeMessage(c.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, c.value);
  }
}

TEST(StandardMessageCodecTest, DecodesWhatOnlyOtherWritersSend) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    EncodableValue value;
  };
  // These go one way, because encoding the decoded value gives other bytes. FE 01 00 is a 16-bit
  // size of 1, while the codec itself writes 07 01 61 for "a". In the last case k is first 1 and
  // then 2, leaving one entry with 2.
  const Case cases[] = {
      // Dart's reader takes a large integer's hexadecimal digits as a string.
      {"large integer", Hex("05 02 31 46"), EncodableValue("1F")},
      // A size may use a wider field than it needs.
      {"short string with a wide size", Hex("07 FE 01 00 61"), EncodableValue("a")},
      {"short string with a 32-bit size", Hex("07 FF 01 00 00 00 61"), EncodableValue("a")},
      // A repeated key keeps the last value.
      {"repeated map key", Hex("0D 02 07 01 6B 03 01 00 00 00 07 01 6B 03 02 00 00 00"),
       EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(2)}})},
  };
  for (const Case& c : cases) {
    auto decoded = StandardMessageCodec::GetInstance().DecodeMessage(c.bytes);
    ASSERT_TRUE(decoded) << c.what;
    EXPECT_EQ(*decoded, c.value) << c.what;
  }
}

// Inputs the fuzzer found. Maps keyed by typed lists that hold NaN once lost
// or reordered entries depending on the order they were decoded in.
TEST(StandardMessageCodecTest, ReencodingADecodedMessageIsStable) {
  const StandardMessageCodec& codec = StandardMessageCodec::GetInstance();
  auto decoded = codec.DecodeMessage(k_codec_unstable_map_keys, sizeof(k_codec_unstable_map_keys));
  ASSERT_TRUE(decoded);
  auto first = codec.EncodeMessage(*decoded);
  ASSERT_TRUE(first);
  auto again = codec.DecodeMessage(*first);
  ASSERT_TRUE(again);
  auto second = codec.EncodeMessage(*again);
  ASSERT_TRUE(second);
  // Compares the two encodings and not the first one with the input, since a message with wide
  // sizes or repeated keys is not written back as it came. Comparing bytes also avoids comparing
  // NaN, which is not equal to itself.
  EXPECT_EQ(*second, *first);
}

// Maps keyed by maps, nested deep, whose keys were compared twice for every
// level of nesting: these 1.4 KB took over a minute before they were found
// malformed. Each element is compared once now; the fuzzer replays it.
TEST(StandardMessageCodecTest, AMalformedMessageOfMapsNestedAsKeysIsRefused) {
  // There is no time limit here: if keys were compared repeatedly at each level again, the test
  // would show it by running very long.
  EXPECT_FALSE(StandardMessageCodec::GetInstance().DecodeMessage(k_codec_nested_map_keys,
                                                                 sizeof(k_codec_nested_map_keys)));
}

TEST(StandardMessageCodecTest, CustomValueWithoutASerializerIsNotEncodable) {
  // The custom value comes second, after an int that can be encoded, so the failure must discard
  // the whole message and not return the part already written.
  const EncodableValue value(
      EncodableList{EncodableValue(1), EncodableValue(CustomEncodableValue(std::any(1)))});
  EXPECT_FALSE(StandardMessageCodec::GetInstance().EncodeMessage(value));
}

// A serializer extending the format with one type, as a plug-in would.
struct Point {
  int32_t x;
  int32_t y;
};

class PointSerializer : public StandardCodecSerializer {
 public:
  // Lies far above 0E, the highest tag in the table of standard kinds, so the two cannot be
  // confused when reading.
  static constexpr uint8_t kPointTag = 128;

  void WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const override {
    if (const auto* custom = std::get_if<CustomEncodableValue>(&value)) {
      // The cast throws std::bad_any_cast if the custom value holds something other than a Point,
      // so this serializer suits messages whose custom values are all points.
      const auto& point = std::any_cast<const Point&>(static_cast<const std::any&>(*custom));
      // Tag, x, y, with no padding between them. ReadValueOfType must read the fields in the same
      // order and width.
      stream->WriteByte(kPointTag);
      stream->WriteInt32(point.x);
      stream->WriteInt32(point.y);
      return;
    }
    // Lists and maps go to the base class too. A Point inside them is still written correctly
    // because the base calls this virtual method for the elements.
    StandardCodecSerializer::WriteValue(value, stream);
  }

 protected:
  // The tag has already been taken from the stream, so reading starts at the first byte of the
  // payload.
  EncodableValue ReadValueOfType(uint8_t type, ByteStreamReader* stream) const override {
    if (type == kPointTag) {
      Point point;
      point.x = stream->ReadInt32();
      point.y = stream->ReadInt32();
      return EncodableValue(CustomEncodableValue(std::any(point)));
    }
    return StandardCodecSerializer::ReadValueOfType(type, stream);
  }
};

TEST(StandardMessageCodecTest, CustomSerializerAddsAType) {
  // Static because the codec made for it is shared and found again by this address, so the
  // serializer has to outlive the test body.
  static const PointSerializer serializer;
  const StandardMessageCodec& codec = StandardMessageCodec::GetInstance(&serializer);
  EXPECT_NE(&codec, &StandardMessageCodec::GetInstance());
  EXPECT_EQ(&codec, &StandardMessageCodec::GetInstance(&serializer));

  const EncodableValue value(EncodableList{
      EncodableValue(CustomEncodableValue(std::any(Point{1, -1}))), EncodableValue(2)});
  // 0C 02 opens a list of two; 80 is the tag 128, followed by x = 1 and y = -1 as four bytes each;
  // 03 02 00 00 00 is the int32 2.
  const std::vector<uint8_t> bytes = Hex("0C 02 80 01 00 00 00 FF FF FF FF 03 02 00 00 00");
  auto encoded = codec.EncodeMessage(value);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, bytes);

  auto decoded = codec.DecodeMessage(bytes);
  ASSERT_TRUE(decoded);
  // std::any has no equality operator, so the decoded point is taken out and its fields are
  // compared.
  const auto& list = std::get<EncodableList>(*decoded);
  const auto& point = std::any_cast<const Point&>(
      static_cast<const std::any&>(std::get<CustomEncodableValue>(list[0])));
  EXPECT_EQ(point.x, 1);
  EXPECT_EQ(point.y, -1);
  // Truncated custom payloads are caught by the stream, like any other.
  EXPECT_FALSE(codec.DecodeMessage(Hex("0C 01 80 01 00 00")));
}

}  // namespace
}  // namespace flutter
