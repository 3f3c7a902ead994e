// Integers as text without the C runtime's locale or formatted output, so a
// crash hook may use them. Throw std::bad_alloc only.
#pragma once

#include <charconv>
#include <string>

namespace tessary_error_sdk {

// Appends `value` in `base` (2 to 36), lower-case digits, no prefix.
template <typename Integer>
void AppendNumber(std::string& out, Integer value, int base = 10) {
  char digits[72];  // a 64-bit value in base 2, and a sign
  const auto result = std::to_chars(digits, digits + sizeof(digits), value, base);
  out.append(digits, result.ptr);
}

template <typename Integer>
std::string NumberText(Integer value, int base = 10) {
  std::string text;
  AppendNumber(text, value, base);
  return text;
}

}  // namespace tessary_error_sdk
