/*
 * Feeds corrupt messages to the standard message and method codecs and expects a null result for
 * each. One table of bad values serves both codecs: it is decoded directly, then again as the
 * arguments of a method call. Separate rows cover damage to the call itself, and the last test
 * shows that nesting just inside the depth limit still decodes, so the limit is held from both
 * sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"
#include "hex.h"

namespace flutter {
namespace {

using testing::Concat;
using testing::Hex;
using testing::Repeat;

// count nested one-element lists around a null.
std::vector<uint8_t> NestedLists(size_t count) {
  // Each level is the list tag 0C and a count of 1, so a count of 2 gives 0C 01 0C 01 00.
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    bytes.push_back(0x0C);
    bytes.push_back(0x01);
  }
  bytes.push_back(0x00);
  return bytes;
}

// The label is printed on failure to show which row was accepted.
struct Malformed {
  const char* what;
  std::vector<uint8_t> bytes;
};

// Every row would read out of bounds, allocate by an unchecked size, recurse
// without bound or accept a corrupt message if decoding were not total.
std::vector<Malformed> MalformedValues() {
  // A size is one byte, or FE before a 16-bit or FF before a 32-bit little-endian size. "07 05 61
  // 62" is thus a string that claims 5 bytes and has 2.
  return {
      {"empty message", {}},
      {"reserved tag 15", Hex("0F")},
      {"reserved tag 127", Hex("7F")},
      {"extension tag 128 without a serializer", Hex("80")},
      {"tag 255", Hex("FF")},
      {"truncated int32", Hex("03 01 00")},
      {"truncated int64", Hex("04 01 00 00 00 00 00 00")},
      {"double cut in its padding", Hex("06 00 00")},
      {"double cut in its value", Hex("06 00 00 00 00 00 00 00 00 00 F8")},
      {"string size past the end", Hex("07 05 61 62")},
      {"16-bit size escape cut", Hex("07 FE 01")},
      {"32-bit size escape cut", Hex("07 FF 01 00 00")},
      {"size escape claiming 4 GiB", Hex("07 FF FF FF FF FF 61")},
      {"large integer past the end", Hex("05 04 31")},
      {"byte list past the end", Hex("08 04 01 02")},
      {"byte list claiming 4 GiB", Hex("08 FF FF FF FF FF 00")},
      {"int32 list missing an element", Hex("09 02 00 00 01 00 00 00")},
      {"int32 list cut in its padding", Hex("09 01 00")},
      {"int64 list claiming 4 Gi elements", Concat(Hex("0A FF FF FF FF FF 00 00"), Repeat(0, 16))},
      {"float64 list cut", Hex("0B 01 00 00 00 00 00 00 00 00")},
      {"float32 list claiming 64 Ki elements", Concat(Hex("0E FE FF FF 00"), Repeat(0, 16))},
      {"list claiming 4 Gi elements", Hex("0C FF FF FF FF FF 00 00")},
      {"list missing an element", Hex("0C 02 00")},
      {"list with a bad element", Hex("0C 02 00 0F")},
      {"map claiming 4 Gi entries", Hex("0D FF FF FF FF FF 00 00 00")},
      {"map cut after a key", Hex("0D 01 07 01 6B")},
      {"map missing an entry", Hex("0D 02 00 00")},
      {"trailing byte after a value", Hex("00 00")},
      {"trailing bytes after a string", Hex("07 01 61 62 63")},
      {"nested past the depth limit",
       NestedLists(static_cast<size_t>(StandardCodecSerializer::kMaxNestingDepth))},
      {"nested deep enough to exhaust any stack", NestedLists(200000)},
  };
}

TEST(MalformedMessageTest, MessageCodecAnswersNull) {
  for (const Malformed& m : MalformedValues()) {
    EXPECT_EQ(StandardMessageCodec::GetInstance().DecodeMessage(m.bytes), nullptr) << m.what;
  }
}

TEST(MalformedMessageTest, MethodCodecAnswersNullForBadArguments) {
  for (const Malformed& m : MalformedValues()) {
    if (m.bytes.empty()) continue;  // Arguments are always present: "a" then nothing.
    // The prefix is the method name "a". It moves the value from offset 0 to 3, which changes the
    // padding: the double cut in its value now has 4 bytes of padding instead of 7 and 6 value
    // bytes instead of 3, still short of 8.
    const std::vector<uint8_t> call = Concat(Hex("07 01 61"), m.bytes);
    EXPECT_EQ(StandardMethodCodec::GetInstance().DecodeMethodCall(call), nullptr) << m.what;
  }
}

// A call is a string followed by exactly one value, so another type as the name, a missing value
// and a leftover byte must each fail.
TEST(MalformedMessageTest, MethodCodecAnswersNullForBadCalls) {
  const Malformed cases[] = {
      {"empty", {}},
      {"name not a string", Hex("03 01 00 00 00 00")},
      {"name of null", Hex("00 00")},
      {"arguments missing", Hex("07 01 61")},
      {"name cut", Hex("07 05 61")},
      {"trailing byte after the arguments", Hex("07 01 61 00 00")},
  };
  for (const Malformed& m : cases) {
    EXPECT_EQ(StandardMethodCodec::GetInstance().DecodeMethodCall(m.bytes), nullptr) << m.what;
  }
}

TEST(MalformedMessageTest, NestingUpToTheLimitDecodes) {
  // One list fewer than the table's depth limit row, which must fail; together they fix the exact
  // boundary.
  const size_t deepest = static_cast<size_t>(StandardCodecSerializer::kMaxNestingDepth) - 1;
  auto decoded = StandardMessageCodec::GetInstance().DecodeMessage(NestedLists(deepest));
  ASSERT_TRUE(decoded);
  const EncodableValue* value = decoded.get();
  size_t depth = 0;
  // get_if gives null at the first value that is not a list, which ends the walk at the innermost
  // null. front() is valid because each level was built with one element.
  while (const auto* list = std::get_if<EncodableList>(value)) {
    value = &list->front();
    ++depth;
  }
  EXPECT_EQ(depth, deepest);
  EXPECT_TRUE(value->IsNull());
}

}  // namespace
}  // namespace flutter
