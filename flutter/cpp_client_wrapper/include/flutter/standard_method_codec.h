#ifndef FLUTTER_WRAPPER_STANDARD_METHOD_CODEC_H_
#define FLUTTER_WRAPPER_STANDARD_METHOD_CODEC_H_

#include <memory>
#include <string>
#include <vector>

#include "encodable_value.h"
#include "method_call.h"
#include "method_codec.h"
#include "standard_codec_serializer.h"

namespace flutter {

// The standard method codec: a call is the method name then the arguments;
// a reply is a status byte (0 success, anything else error) then its values.
class StandardMethodCodec : public MethodCodec<EncodableValue> {
  struct Key {};  // Instances come only from GetInstance.

 public:
  // One long-lived codec per serializer (null: the standard one); the
  // serializer must outlive every use of the codec.
  static const StandardMethodCodec& GetInstance(
      const StandardCodecSerializer* serializer = nullptr);

  StandardMethodCodec(const StandardCodecSerializer* serializer, Key);
  ~StandardMethodCodec() override;

 protected:
  std::unique_ptr<MethodCall<EncodableValue>> DecodeMethodCallInternal(
      const uint8_t* message, size_t message_size) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeMethodCallInternal(
      const MethodCall<EncodableValue>& method_call) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeSuccessEnvelopeInternal(
      const EncodableValue* result) const override;
  // An empty message is written as null: the Dart side sees no message.
  std::unique_ptr<std::vector<uint8_t>> EncodeErrorEnvelopeInternal(
      const std::string& error_code, const std::string& error_message,
      const EncodableValue* error_details) const override;
  // Accepts the error envelope with or without the trailing stack trace.
  bool DecodeAndProcessResponseEnvelopeInternal(
      const uint8_t* response, size_t response_size,
      MethodResult<EncodableValue>* result) const override;

 private:
  const StandardCodecSerializer* serializer_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_STANDARD_METHOD_CODEC_H_
