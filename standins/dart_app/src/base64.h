// Base64 with the standard alphabet and padding, as the driver protocol
// carries binary payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dart_app {

std::string Base64Encode(const uint8_t* data, size_t size);
inline std::string Base64Encode(const std::vector<uint8_t>& data) {
  return Base64Encode(data.data(), data.size());
}

// Nothing on a length that is not a multiple of 4, a character outside the
// alphabet, misplaced padding or non-zero bits under the padding.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace dart_app
