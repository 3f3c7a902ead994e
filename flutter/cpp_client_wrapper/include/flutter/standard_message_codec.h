#ifndef FLUTTER_WRAPPER_STANDARD_MESSAGE_CODEC_H_
#define FLUTTER_WRAPPER_STANDARD_MESSAGE_CODEC_H_

#include <memory>
#include <vector>

#include "encodable_value.h"
#include "message_codec.h"
#include "standard_codec_serializer.h"

namespace flutter {

// The standard message codec: a message is exactly one encoded value.
class StandardMessageCodec : public MessageCodec<EncodableValue> {
  struct Key {};  // Instances come only from GetInstance.

 public:
  // One long-lived codec per serializer (null: the standard one); the
  // serializer must outlive every use of the codec.
  static const StandardMessageCodec& GetInstance(
      const StandardCodecSerializer* serializer = nullptr);

  StandardMessageCodec(const StandardCodecSerializer* serializer, Key);
  ~StandardMessageCodec() override;

 protected:
  std::unique_ptr<EncodableValue> DecodeMessageInternal(const uint8_t* binary_message,
                                                        const size_t message_size) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeMessageInternal(
      const EncodableValue& message) const override;

 private:
  const StandardCodecSerializer* serializer_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_STANDARD_MESSAGE_CODEC_H_
