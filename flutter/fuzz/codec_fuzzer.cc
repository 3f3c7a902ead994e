// Feeds arbitrary bytes to every decoder of the standard codec. Decoding must
// never crash, read out of bounds or allocate by an unchecked size, and what
// decodes must re-encode to bytes that decode to the same encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "flutter/method_result_functions.h"
#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"

namespace {

void CheckStableEncoding(const flutter::EncodableValue& value) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  auto first = codec.EncodeMessage(value);
  if (!first) std::abort();
  auto again = codec.DecodeMessage(*first);
  if (!again) std::abort();
  auto second = codec.EncodeMessage(*again);
  if (!second || *second != *first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using flutter::EncodableValue;
  if (auto value = flutter::StandardMessageCodec::GetInstance().DecodeMessage(data, size)) {
    CheckStableEncoding(*value);
  }

  const auto& method_codec = flutter::StandardMethodCodec::GetInstance();
  if (auto call = method_codec.DecodeMethodCall(data, size)) {
    auto encoded = method_codec.EncodeMethodCall(*call);
    if (!encoded || !method_codec.DecodeMethodCall(*encoded)) std::abort();
  }

  int answers = 0;
  flutter::MethodResultFunctions<EncodableValue> result(
      [&](const EncodableValue*) { ++answers; },
      [&](const std::string&, const std::string&, const EncodableValue*) { ++answers; },
      [&] { ++answers; });
  const bool decoded = method_codec.DecodeAndProcessResponseEnvelope(data, size, &result);
  if (answers != (decoded ? 1 : 0)) std::abort();
  return 0;
}
