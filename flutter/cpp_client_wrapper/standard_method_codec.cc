/*
 * Encodes method calls and their replies as runs of serialized values. A call is the method name
 * followed by one arguments value; a reply is a status byte followed by either one result, or an
 * error's code, message and details. Absent optional parts are written as null, which keeps the
 * number of values fixed. Decoders read in the same order and refuse leftover bytes. A reply
 * reaches the MethodResult only after it has been checked completely.
 */
#include "flutter/standard_method_codec.h"

#include "codec_instances.h"
#include "flutter/byte_buffer_streams.h"

namespace flutter {

namespace {

// The first byte of a reply envelope; Dart reads any other value as error.
constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

bool IsStringOrNull(const EncodableValue& value) {
  return value.IsNull() || std::holds_alternative<std::string>(value);
}

}  // namespace

const StandardMethodCodec& StandardMethodCodec::GetInstance(
    const StandardCodecSerializer* serializer) {
  return internal::CodecForSerializer<StandardMethodCodec>(
      serializer, [](const StandardCodecSerializer* s) {
        return std::make_unique<StandardMethodCodec>(s, Key{});
      });
}

StandardMethodCodec::StandardMethodCodec(const StandardCodecSerializer* serializer, Key)
    : serializer_(serializer) {}

StandardMethodCodec::~StandardMethodCodec() = default;

std::unique_ptr<MethodCall<EncodableValue>> StandardMethodCodec::DecodeMethodCallInternal(
    const uint8_t* message, size_t message_size) const {
  ByteBufferStreamReader stream(message, message_size);
  EncodableValue name = serializer_->ReadValue(&stream);
  // Points into name, so name has to outlive its use below. It is null when the first value is not
  // a string.
  auto* method_name = std::get_if<std::string>(&name);
  if (stream.HasError() || !method_name) return nullptr;
  auto arguments = std::make_unique<EncodableValue>(serializer_->ReadValue(&stream));
  if (stream.HasError() || stream.GetRemaining() != 0) return nullptr;
  return std::make_unique<MethodCall<EncodableValue>>(*method_name, std::move(arguments));
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeMethodCallInternal(
    const MethodCall<EncodableValue>& method_call) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  serializer_->WriteValue(EncodableValue(method_call.method_name()), &stream);
  // A call without arguments still writes a null here, since the decoder reads a second value in
  // every case.
  serializer_->WriteValue(method_call.arguments() ? *method_call.arguments() : EncodableValue(),
                          &stream);
  if (stream.HasError()) return nullptr;
  return encoded;
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeSuccessEnvelopeInternal(
    const EncodableValue* result) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  stream.WriteByte(kSuccessEnvelope);
  serializer_->WriteValue(result ? *result : EncodableValue(), &stream);
  if (stream.HasError()) return nullptr;
  return encoded;
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeErrorEnvelopeInternal(
    const std::string& error_code, const std::string& error_message,
    const EncodableValue* error_details) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  stream.WriteByte(kErrorEnvelope);
  serializer_->WriteValue(EncodableValue(error_code), &stream);
  // An empty message travels as null, and the response decoder turns null back into an empty
  // string.
  serializer_->WriteValue(error_message.empty() ? EncodableValue() : EncodableValue(error_message),
                          &stream);
  serializer_->WriteValue(error_details ? *error_details : EncodableValue(), &stream);
  if (stream.HasError()) return nullptr;
  return encoded;
}

bool StandardMethodCodec::DecodeAndProcessResponseEnvelopeInternal(
    const uint8_t* response, size_t response_size, MethodResult<EncodableValue>* result) const {
  ByteBufferStreamReader stream(response, response_size);
  const uint8_t status = stream.ReadByte();
  if (stream.HasError()) return false;
  if (status == kSuccessEnvelope) {
    EncodableValue value = serializer_->ReadValue(&stream);
    if (stream.HasError() || stream.GetRemaining() != 0) return false;
    // A null result, whether sent explicitly or for want of a value, arrives as Success without an
    // argument.
    if (value.IsNull()) {
      result->Success();
    } else {
      result->Success(value);
    }
    return true;
  }
  // Any status other than 0 leads here, not just kErrorEnvelope.
  EncodableValue code = serializer_->ReadValue(&stream);
  EncodableValue message = serializer_->ReadValue(&stream);
  EncodableValue details = serializer_->ReadValue(&stream);
  // Some senders append a stack trace; it has no place in the result.
  if (!stream.HasError() && stream.GetRemaining() != 0) {
    EncodableValue stack_trace = serializer_->ReadValue(&stream);
    // A failed read yields null and passes this test; the stream check below then rejects it.
    if (!IsStringOrNull(stack_trace)) return false;
  }
  if (stream.HasError() || stream.GetRemaining() != 0) return false;
  // The code must be a string, while the message may be null. Every false return comes before
  // result is touched, so a rejected envelope leaves it unanswered and an accepted one answers it
  // once.
  const auto* error_code = std::get_if<std::string>(&code);
  if (!error_code || !IsStringOrNull(message)) return false;
  const auto* error_message = std::get_if<std::string>(&message);
  const std::string message_text = error_message ? *error_message : std::string();
  if (details.IsNull()) {
    result->Error(*error_code, message_text);
  } else {
    result->Error(*error_code, message_text, details);
  }
  return true;
}

}  // namespace flutter
