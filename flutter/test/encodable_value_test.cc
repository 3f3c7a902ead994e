#include "flutter/encodable_value.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

namespace flutter {
namespace {

TEST(EncodableValueTest, ConstructionNamesTheAlternative) {
  struct Case {
    const char* what;
    EncodableValue value;
    size_t index;
  };
  const Case cases[] = {
      {"default", EncodableValue(), 0},
      {"bool", EncodableValue(true), 1},
      {"int", EncodableValue(5), 2},
      {"int64_t", EncodableValue(int64_t{5}), 3},
      {"double", EncodableValue(5.0), 4},
      {"string literal", EncodableValue("text"), 5},
      {"std::string", EncodableValue(std::string("text")), 5},
      {"byte list", EncodableValue(std::vector<uint8_t>{1}), 6},
      {"int32 list", EncodableValue(std::vector<int32_t>{1}), 7},
      {"int64 list", EncodableValue(std::vector<int64_t>{1}), 8},
      {"float64 list", EncodableValue(std::vector<double>{1}), 9},
      {"list", EncodableValue(EncodableList{}), 10},
      {"map", EncodableValue(EncodableMap{}), 11},
      {"custom", EncodableValue(CustomEncodableValue(std::any(7))), 12},
      {"float32 list", EncodableValue(std::vector<float>{1}), 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.index(), c.index) << c.what;
  }
  EXPECT_TRUE(EncodableValue().IsNull());
  EXPECT_FALSE(EncodableValue(false).IsNull());
}

TEST(EncodableValueTest, AssigningAStringLiteralStoresAString) {
  EncodableValue value(1);
  value = "text";
  EXPECT_EQ(std::get<std::string>(value), "text");
}

TEST(EncodableValueTest, LongValueWidensEitherIntegerAndRejectsTheRest) {
  EXPECT_EQ(EncodableValue(std::numeric_limits<int32_t>::min()).LongValue(), -2147483648LL);
  EXPECT_EQ(EncodableValue(int64_t{1} << 31).LongValue(), 2147483648LL);
  EXPECT_THROW(EncodableValue(1.0).LongValue(), std::bad_variant_access);
  EXPECT_THROW(EncodableValue("1").LongValue(), std::bad_variant_access);
  EXPECT_THROW(EncodableValue().LongValue(), std::bad_variant_access);
}

TEST(EncodableValueTest, MapLookupByStringFindsOnlyTheSameBytes) {
  const EncodableMap map = {
      {EncodableValue("imagePath"), EncodableValue(1)},
      // "é" precomposed (C3 A9) and decomposed (65 CC 81) are different keys.
      {EncodableValue("caf\xC3\xA9"), EncodableValue(2)},
      {EncodableValue(std::string("a\0b", 3)), EncodableValue(3)},
      {EncodableValue(7), EncodableValue(4)},
  };
  struct Case {
    EncodableValue key;
    int expected;  // 0: not found
  };
  const Case cases[] = {
      {EncodableValue("imagePath"), 1},
      {EncodableValue("imagepath"), 0},
      {EncodableValue("imagePath "), 0},
      {EncodableValue("caf\xC3\xA9"), 2},
      {EncodableValue("cafe\xCC\x81"), 0},
      {EncodableValue(std::string("a\0b", 3)), 3},
      {EncodableValue("a"), 0},
      {EncodableValue(7), 4},
      {EncodableValue("7"), 0},
      {EncodableValue(int64_t{7}), 0},
  };
  for (const Case& c : cases) {
    auto it = map.find(c.key);
    if (c.expected == 0) {
      EXPECT_EQ(it, map.end());
    } else {
      ASSERT_NE(it, map.end());
      EXPECT_EQ(std::get<int32_t>(it->second), c.expected);
    }
  }
}

TEST(EncodableValueTest, CustomValueCarriesAnyValue) {
  EncodableValue value(CustomEncodableValue(std::any(std::string("payload"))));
  const auto& custom = std::get<CustomEncodableValue>(value);
  EXPECT_EQ(custom.type(), typeid(std::string));
  EXPECT_EQ(std::any_cast<std::string>(static_cast<const std::any&>(custom)), "payload");
}

TEST(EncodableValueTest, NestedValuesCompareByContent) {
  EncodableValue a(EncodableMap{
      {EncodableValue("k"), EncodableValue(EncodableList{EncodableValue(1), EncodableValue()})}});
  EncodableValue b = a;
  EXPECT_EQ(a, b);
  std::get<EncodableMap>(b)[EncodableValue("k")] = EncodableValue(2);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace flutter
