/*
 * Encodes one EncodableValue as a whole message and decodes it again, leaving the byte format to
 * the serializer. GetInstance looks up a codec for the given serializer and supplies the factory
 * that builds one. Both directions return null on failure, so a null pointer differs from a
 * pointer to a null value, which is a valid message.
 */
#include "flutter/standard_message_codec.h"

#include "codec_instances.h"
#include "flutter/byte_buffer_streams.h"

namespace flutter {

const StandardMessageCodec& StandardMessageCodec::GetInstance(
    const StandardCodecSerializer* serializer) {
  return internal::CodecForSerializer<StandardMessageCodec>(
      serializer, [](const StandardCodecSerializer* s) {
        return std::make_unique<StandardMessageCodec>(s, Key{});
      });
}

StandardMessageCodec::StandardMessageCodec(const StandardCodecSerializer* serializer, Key)
    : serializer_(serializer) {}

StandardMessageCodec::~StandardMessageCodec() = default;

std::unique_ptr<EncodableValue> StandardMessageCodec::DecodeMessageInternal(
    const uint8_t* binary_message, const size_t message_size) const {
  ByteBufferStreamReader stream(binary_message, message_size);
  auto value = std::make_unique<EncodableValue>(serializer_->ReadValue(&stream));
  // Exactly one value: trailing bytes mean a corrupted message.
  if (stream.HasError() || stream.GetRemaining() != 0) return nullptr;
  return value;
}

std::unique_ptr<std::vector<uint8_t>> StandardMessageCodec::EncodeMessageInternal(
    const EncodableValue& message) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  serializer_->WriteValue(message, &stream);
  // The buffer may already hold part of the message when an unsupported value is met, so it is
  // dropped whole.
  if (stream.HasError()) return nullptr;
  return encoded;
}

}  // namespace flutter
