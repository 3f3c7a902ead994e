#ifndef FLUTTER_WRAPPER_ENCODABLE_VALUE_H_
#define FLUTTER_WRAPPER_ENCODABLE_VALUE_H_

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace flutter {

// A value of a type the standard codec does not know, carried through the
// codec to a serializer that writes it under its own type tag.
class CustomEncodableValue {
 public:
  explicit CustomEncodableValue(const std::any& value) : value_(value) {}
  ~CustomEncodableValue() = default;

  operator std::any&() { return value_; }
  operator const std::any&() const { return value_; }

  const std::type_info& type() const noexcept { return value_.type(); }

  // Custom values have no ordering of their own; identity keeps maps and
  // comparisons well defined.
  bool operator<(const CustomEncodableValue& other) const { return this < &other; }
  bool operator==(const CustomEncodableValue& other) const { return this == &other; }

 private:
  std::any value_;
};

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

namespace internal {
// The alternatives' order and indexes are part of the API: code may switch
// on index().
using EncodableValueVariant = std::variant<std::monostate,        // 0
                                           bool,                  // 1
                                           int32_t,               // 2
                                           int64_t,               // 3
                                           double,                // 4
                                           std::string,           // 5
                                           std::vector<uint8_t>,  // 6
                                           std::vector<int32_t>,  // 7
                                           std::vector<int64_t>,  // 8
                                           std::vector<double>,   // 9
                                           EncodableList,         // 10
                                           EncodableMap,          // 11
                                           CustomEncodableValue,  // 12
                                           std::vector<float>>;   // 13
}  // namespace internal

// A value that travels over a channel with the standard codec.
class EncodableValue : public internal::EncodableValueVariant {
 public:
  using super = internal::EncodableValueVariant;
  using super::super;
  using super::operator=;

  explicit EncodableValue() = default;

  // Without these a string literal would silently become a bool.
  explicit EncodableValue(const char* string) : super(std::string(string)) {}
  EncodableValue& operator=(const char* other) {
    *this = std::string(other);
    return *this;
  }

  EncodableValue(const CustomEncodableValue& value) : super(value) {}

  // Construction names the alternative exactly: EncodableValue(5) holds an
  // int32_t, EncodableValue(int64_t{5}) an int64_t.
  template <class T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, EncodableValue> &&
                                                 !std::is_same_v<std::decay_t<T>, super> &&
                                                 !std::is_same_v<std::decay_t<T>, const char*> &&
                                                 !std::is_same_v<std::decay_t<T>, char*> &&
                                                 std::is_constructible_v<super, T&&>>>
  constexpr explicit EncodableValue(T&& t) noexcept(std::is_nothrow_constructible_v<super, T&&>)
      : super(std::forward<T>(t)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // A Dart int arrives as either width, depending on its magnitude. Throws
  // std::bad_variant_access when the value is not an integer.
  int64_t LongValue() const {
    if (const auto* small = std::get_if<int32_t>(this)) {
      return *small;
    }
    return std::get<int64_t>(*this);
  }
};

namespace internal {

// Floating-point `<` is no strict weak ordering once NaN appears, and a map
// keyed by it loses or misorders entries. Every NaN sorts after every number
// and is equivalent to every other NaN; -0.0 and 0.0 stay equivalent, as Dart
// holds them equal.
template <typename Float>
int CompareFloats(Float lhs, Float rhs) {
  if (std::isnan(lhs) || std::isnan(rhs)) return std::isnan(lhs) - std::isnan(rhs);
  return lhs < rhs ? -1 : (rhs < lhs ? 1 : 0);
}

template <typename T>
int CompareScalars(const T& lhs, const T& rhs) {
  return lhs < rhs ? -1 : (rhs < lhs ? 1 : 0);
}

int CompareValues(const EncodableValue& lhs, const EncodableValue& rhs);

// Element by element, then the shorter first: the ordering of `<` on the
// containers, but visiting each element once, so comparing nested lists
// and maps costs their size and not twice that for every level of nesting.
template <typename Container, typename Compare>
int CompareSequences(const Container& lhs, const Container& rhs, Compare compare) {
  auto left = lhs.begin();
  auto right = rhs.begin();
  for (; left != lhs.end() && right != rhs.end(); ++left, ++right) {
    if (int order = compare(*left, *right); order != 0) return order;
  }
  if (left == lhs.end()) return right == rhs.end() ? 0 : -1;
  return 1;
}

}  // namespace internal

// Orders by kind first (the alternative's index), then by content; lists and
// maps compare their elements, and maps their keys before their values, with
// this same ordering.
inline bool operator<(const EncodableValue& lhs, const EncodableValue& rhs) {
  return internal::CompareValues(lhs, rhs) < 0;
}

inline int internal::CompareValues(const EncodableValue& lhs, const EncodableValue& rhs) {
  if (lhs.valueless_by_exception() || rhs.valueless_by_exception()) {
    return rhs.valueless_by_exception() - lhs.valueless_by_exception();
  }
  if (lhs.index() != rhs.index()) return lhs.index() < rhs.index() ? -1 : 1;
  const auto values = [](const auto& a, const auto& b) { return CompareValues(a, b); };
  return std::visit(
      [&](const auto& left) -> int {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(rhs);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, double>) {
          return CompareFloats(left, right);
        } else if constexpr (std::is_same_v<T, std::vector<double>> ||
                             std::is_same_v<T, std::vector<float>>) {
          return CompareSequences(left, right, [](auto a, auto b) { return CompareFloats(a, b); });
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return CompareSequences(left, right, values);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return CompareSequences(left, right, [&](const auto& a, const auto& b) {
            if (int order = CompareValues(a.first, b.first); order != 0) return order;
            return CompareValues(a.second, b.second);
          });
        } else if constexpr (std::is_same_v<T, std::string>) {
          int order = left.compare(right);
          return order < 0 ? -1 : (order > 0 ? 1 : 0);
        } else if constexpr (std::is_same_v<T, CustomEncodableValue> || std::is_arithmetic_v<T>) {
          return CompareScalars(left, right);
        } else {
          // Lists of integers and bytes.
          return CompareSequences(left, right, [](auto a, auto b) { return CompareScalars(a, b); });
        }
      },
      static_cast<const EncodableValue::super&>(lhs));
}

inline bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) {
  return static_cast<const EncodableValue::super&>(lhs) ==
         static_cast<const EncodableValue::super&>(rhs);
}

inline bool operator!=(const EncodableValue& lhs, const EncodableValue& rhs) {
  return !(lhs == rhs);
}

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_ENCODABLE_VALUE_H_
