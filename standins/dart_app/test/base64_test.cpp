/*
 * Checks Base64Encode and Base64Decode against each other on the same pairs of bytes and text,
 * then checks the spellings the decoder must refuse.
 */
#include "base64.h"

#include <gtest/gtest.h>

#include <string>

namespace dart_app {
namespace {

struct Case {
  std::string bytes;
  std::string text;
};

TEST(Base64Test, EncodesAndDecodesWithPadding) {
  // The last pair reaches both symbols beyond letters and digits: 00 FF FE splits into the six-bit
  // values 0, 15, 63, 62, hence "AP/+".
  const Case cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(Base64Encode(bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), bytes) << c.text;
  }
}

TEST(Base64Test, RefusesWhatIsNotStandardBase64) {
  // "Zh==" differs from "Zg==" in the unused low bits, which must be zero.
  for (const char* text :
       {"Zg=", "Zg", "Z===", "Zm9v=", "Zh==", "Zm8*", "Zm-_", "=Zm9", "Zg==Zg==", "Zm 9v"}) {
    EXPECT_FALSE(Base64Decode(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace dart_app
