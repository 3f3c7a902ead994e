#ifndef FLUTTER_WRAPPER_STANDARD_CODEC_SERIALIZER_H_
#define FLUTTER_WRAPPER_STANDARD_CODEC_SERIALIZER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_streams.h"
#include "encodable_value.h"

namespace flutter {

// Reads and writes EncodableValues in the standard wire format. Subclass it
// to add custom types under tags 128-255: override WriteValue and
// ReadValueOfType and hand every other value to the base.
class StandardCodecSerializer {
 public:
  // Containers may nest this deep in a decoded message; deeper ones are
  // rejected so a hostile message cannot exhaust the stack.
  static constexpr int kMaxNestingDepth = 512;

  virtual ~StandardCodecSerializer();
  StandardCodecSerializer(const StandardCodecSerializer&) = delete;
  StandardCodecSerializer& operator=(const StandardCodecSerializer&) = delete;

  static const StandardCodecSerializer& GetInstance();

  // Reads one tagged value. On malformed bytes it answers null and leaves
  // stream->HasError() set.
  EncodableValue ReadValue(ByteStreamReader* stream) const;

  virtual void WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const;

 protected:
  StandardCodecSerializer();

  // Reads a value whose tag was already consumed. An unknown tag sets the
  // stream's error and answers null.
  virtual EncodableValue ReadValueOfType(uint8_t type, ByteStreamReader* stream) const;

  // Reads a size field; sets the stream's error when the size escape runs
  // past the end.
  size_t ReadSize(ByteStreamReader* stream) const;
  void WriteSize(size_t size, ByteStreamWriter* stream) const;

 private:
  // Tag, size, alignment and the raw elements of a typed list.
  template <typename Element>
  void WriteTypedList(uint8_t tag, const std::vector<Element>& elements,
                      ByteStreamWriter* stream) const;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_STANDARD_CODEC_SERIALIZER_H_
