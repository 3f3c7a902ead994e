/*
 * Helpers that let codec tests spell messages as hex text and assemble longer ones from pieces.
 */
#ifndef FLUTTER_TEST_HEX_H_
#define FLUTTER_TEST_HEX_H_

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace flutter::testing {

// Bytes from "07 01 61"-style text; spaces and line breaks are ignored.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    digits.push_back(c);
    // A leftover single digit is dropped: "07 0" gives just 07. strtoul reports no error here, so
    // a mistyped digit goes unnoticed.
    if (digits.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

// head is taken by value, so the caller's vector stays unchanged unless it is moved in.
inline std::vector<uint8_t> Concat(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline std::vector<uint8_t> Repeat(uint8_t byte, size_t count) {
  return std::vector<uint8_t>(count, byte);
}

}  // namespace flutter::testing

#endif  // FLUTTER_TEST_HEX_H_
