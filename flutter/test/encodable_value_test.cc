/*
 * Pins down how EncodableValue picks an alternative, converts integers, compares and serves as a
 * map key. The early tests build values and read them back through the variant interface. The
 * later ones check the order that EncodableMap relies on: first pair by pair over a ranked table
 * with NaN, signed zeros and infinities, then through real maps filled in different insertion
 * orders. The tests share only the two NaN constants and the Equivalent helper.
 */
#include "flutter/encodable_value.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace flutter {
namespace {

// The expected number is the alternative's position in the variant, so inserting or reordering
// alternatives fails here. The float32 list stands at 13, after the custom value at 12, and not
// beside the other typed lists.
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
  // Null means the first alternative is held, not that the value is falsy: false is a bool at
  // index 1.
  EXPECT_TRUE(EncodableValue().IsNull());
  EXPECT_FALSE(EncodableValue(false).IsNull());
}

// A string literal decays to a pointer, which converts implicitly to bool, so a careless
// assignment operator could store true instead of the text.
TEST(EncodableValueTest, AssigningAStringLiteralStoresAString) {
  EncodableValue value(1);
  value = "text";
  EXPECT_EQ(std::get<std::string>(value), "text");
}

TEST(EncodableValueTest, LongValueWidensEitherIntegerAndRejectsTheRest) {
  // The two integers lie on either side of the 32-bit edge: the lowest int32_t must keep its sign
  // when widened, and 1 << 31 is one more than an int32_t can hold.
  EXPECT_EQ(EncodableValue(std::numeric_limits<int32_t>::min()).LongValue(), -2147483648LL);
  EXPECT_EQ(EncodableValue(int64_t{1} << 31).LongValue(), 2147483648LL);
  // Nothing is converted: 1.0 is not truncated and "1" is not parsed; both throw, as null does.
  EXPECT_THROW(EncodableValue(1.0).LongValue(), std::bad_variant_access);
  EXPECT_THROW(EncodableValue("1").LongValue(), std::bad_variant_access);
  EXPECT_THROW(EncodableValue().LongValue(), std::bad_variant_access);
}

TEST(EncodableValueTest, MapLookupByStringFindsOnlyTheSameBytes) {
  // One map holds string and integer keys together. The key with an embedded NUL needs its
  // explicit length of 3, since a plain literal would end at the NUL and become "a", which the
  // table expects not to be found.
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
    // The key's type counts as well as its content: the int32_t 7 finds entry 4, while "7" and the
    // int64_t 7 find nothing.
    auto it = map.find(c.key);
    if (c.expected == 0) {
      EXPECT_EQ(it, map.end());
    } else {
      // ASSERT ends the test here, because the next line would otherwise dereference end().
      ASSERT_NE(it, map.end());
      EXPECT_EQ(std::get<int32_t>(it->second), c.expected);
    }
  }
}

TEST(EncodableValueTest, CustomValueCarriesAnyValue) {
  EncodableValue value(CustomEncodableValue(std::any(std::string("payload"))));
  // The custom value reports the type of what it wraps, and the cast to std::any reaches the
  // payload itself.
  const auto& custom = std::get<CustomEncodableValue>(value);
  EXPECT_EQ(custom.type(), typeid(std::string));
  EXPECT_EQ(std::any_cast<std::string>(static_cast<const std::any&>(custom)), "payload");
}

TEST(EncodableValueTest, NestedValuesCompareByContent) {
  EncodableValue a(EncodableMap{
      {EncodableValue("k"), EncodableValue(EncodableList{EncodableValue(1), EncodableValue()})}});
  // The copy is deep: replacing the list under "k" in b must leave a as it was, or the two would
  // still compare equal.
  EncodableValue b = a;
  EXPECT_EQ(a, b);
  std::get<EncodableMap>(b)[EncodableValue("k")] = EncodableValue(2);
  EXPECT_NE(a, b);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kNaNf = std::numeric_limits<float>::quiet_NaN();

// Whether the two are equivalent under `<`, the only relation std::map uses.
bool Equivalent(const EncodableValue& a, const EncodableValue& b) { return !(a < b) && !(b < a); }

// With the built-in < a NaN is equivalent to every number, so 1.5 and infinity would both be
// equivalent to NaN though 1.5 is less than infinity. That breaks the strict weak ordering
// std::map requires. The table therefore gives NaN a place of its own after infinity, and puts the
// type before the content: int32_t -1 comes before int64_t -1.
TEST(EncodableValueTest, OrderingIsStrictAndWeakWithNaNNegativeZeroAndInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  const double negative_nan = -kNaN;
  // In ascending order; entries on one line are equivalent.
  const std::vector<std::vector<EncodableValue>> ascending = {
      {EncodableValue()},
      {EncodableValue(false)},
      {EncodableValue(true)},
      {EncodableValue(-1)},
      {EncodableValue(int64_t{-1})},
      {EncodableValue(-inf)},
      {EncodableValue(-0.0), EncodableValue(0.0)},
      {EncodableValue(1.5)},
      {EncodableValue(inf)},
      {EncodableValue(kNaN), EncodableValue(negative_nan)},
      {EncodableValue("a")},
      {EncodableValue(std::vector<double>{0.0}), EncodableValue(std::vector<double>{-0.0})},
      {EncodableValue(std::vector<double>{0.0, 1.0})},
      {EncodableValue(std::vector<double>{inf})},
      {EncodableValue(std::vector<double>{kNaN}), EncodableValue(std::vector<double>{-kNaN})},
      {EncodableValue(std::vector<double>{kNaN, 0.0})},
      {EncodableValue(std::vector<double>{kNaN, kNaN})},
      {EncodableValue(EncodableList{EncodableValue(1.0)})},
      {EncodableValue(EncodableList{EncodableValue(kNaN)}),
       EncodableValue(EncodableList{EncodableValue(-kNaN)})},
      {EncodableValue(std::vector<float>{-0.0f}), EncodableValue(std::vector<float>{0.0f})},
      {EncodableValue(std::vector<float>{kNaNf})},
  };
  // The pointers refer into the const table above, which outlives this list.
  std::vector<std::pair<size_t, const EncodableValue*>> all;
  for (size_t rank = 0; rank < ascending.size(); ++rank) {
    for (const auto& value : ascending[rank]) all.emplace_back(rank, &value);
  }
  for (const auto& [rank_a, a] : all) {
    for (const auto& [rank_b, b] : all) {
      // The loops visit each pair in both directions and each value with itself, so this also
      // proves that no value is less than itself and that equal ranks are equivalent.
      EXPECT_EQ(*a < *b, rank_a < rank_b) << "ranks " << rank_a << " and " << rank_b;
    }
  }
}

// Each key is stored with its insertion position. In the last case positions 3 and 4 repeat the
// classes of 1 and 0, so five insertions leave three entries, with values 1, 2 and 0 in key order.
TEST(EncodableValueTest, MapKeysWithNaNAndZerosDoNotDependOnInsertionOrder) {
  using List = std::vector<double>;
  struct Case {
    const char* what;
    std::vector<EncodableValue> keys;  // inserted in this order, each with its position
    std::vector<std::pair<EncodableValue, int>> expected;  // first insertion of each class wins
  };
  const Case cases[] = {
      {"NaN first",
       {EncodableValue(kNaN), EncodableValue(1.0), EncodableValue(kNaN)},
       {{EncodableValue(1.0), 1}, {EncodableValue(kNaN), 0}}},
      {"NaN between numbers",
       {EncodableValue(2.0), EncodableValue(kNaN), EncodableValue(1.0), EncodableValue(3.0)},
       {{EncodableValue(1.0), 2},
        {EncodableValue(2.0), 0},
        {EncodableValue(3.0), 3},
        {EncodableValue(kNaN), 1}}},
      {"NaN last",
       {EncodableValue(1.0), EncodableValue(0.5), EncodableValue(-kNaN)},
       {{EncodableValue(0.5), 1}, {EncodableValue(1.0), 0}, {EncodableValue(kNaN), 2}}},
      {"zero then negative zero",
       {EncodableValue(0.0), EncodableValue(-0.0)},
       {{EncodableValue(0.0), 0}}},
      {"negative zero then zero, NaN between",
       {EncodableValue(-0.0), EncodableValue(kNaN), EncodableValue(0.0)},
       {{EncodableValue(-0.0), 0}, {EncodableValue(kNaN), 1}}},
      {"lists holding NaN",
       {EncodableValue(List{kNaN, 1.0}), EncodableValue(List{0.0}), EncodableValue(List{kNaN}),
        EncodableValue(List{-0.0}), EncodableValue(List{kNaN, 1.0})},
       {{EncodableValue(List{0.0}), 1},
        {EncodableValue(List{kNaN}), 2},
        {EncodableValue(List{kNaN, 1.0}), 0}}},
  };
  for (const auto& c : cases) {
    EncodableMap map;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // emplace leaves an existing entry alone, so the stored position is that of the first key of
      // its class.
      map.emplace(c.keys[i], EncodableValue(static_cast<int>(i)));
    }
    // The loop below advances the iterator once for each expected entry, so a smaller map would
    // take it past the end.
    ASSERT_EQ(map.size(), c.expected.size()) << c.what;
    auto it = map.begin();
    for (const auto& [key, position] : c.expected) {
      // Equivalence cannot tell -0.0 from 0.0; the position checked next shows which insertion was
      // kept.
      EXPECT_TRUE(Equivalent(it->first, key)) << c.what << ", entry " << position;
      EXPECT_EQ(std::get<int32_t>(it->second), position) << c.what;
      // Lookup descends the tree by comparison, so it can miss a key that iteration still reaches
      // if the order is inconsistent.
      EXPECT_EQ(map.count(key), 1u) << c.what << ", entry " << position;
      ++it;
    }
  }
}

}  // namespace
}  // namespace flutter
