#ifndef FLUTTER_WRAPPER_BYTE_BUFFER_STREAMS_H_
#define FLUTTER_WRAPPER_BYTE_BUFFER_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_streams.h"

namespace flutter {

// Reads a message held in memory; never reads outside [bytes, bytes + size).
class ByteBufferStreamReader : public ByteStreamReader {
 public:
  ByteBufferStreamReader(const uint8_t* bytes, size_t size);
  ~ByteBufferStreamReader() override;

  uint8_t ReadByte() override;
  void ReadBytes(uint8_t* buffer, size_t length) override;
  void ReadAlignment(uint8_t alignment) override;
  size_t GetRemaining() const override;

  // The next length bytes, in place, consumed; null (and the stream marked
  // bad) when fewer remain. Lets a byte list be built with a single copy.
  const uint8_t* ReadInPlace(size_t length);

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t location_ = 0;
};

// Appends a message to a vector the caller owns.
class ByteBufferStreamWriter : public ByteStreamWriter {
 public:
  explicit ByteBufferStreamWriter(std::vector<uint8_t>* buffer);
  ~ByteBufferStreamWriter() override;

  void WriteByte(uint8_t byte) override;
  void WriteBytes(const uint8_t* bytes, size_t length) override;
  void WriteAlignment(uint8_t alignment) override;

 private:
  std::vector<uint8_t>* buffer_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_BYTE_BUFFER_STREAMS_H_
