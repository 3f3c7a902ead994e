#ifndef FLUTTER_WRAPPER_BYTE_STREAMS_H_
#define FLUTTER_WRAPPER_BYTE_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace flutter {

class StandardCodecSerializer;

// A source of message bytes for a serializer. Reads past the end yield zero
// bytes and mark the stream as holding a malformed message, so decoding of
// untrusted bytes needs no exceptions.
class ByteStreamReader {
 public:
  ByteStreamReader() = default;
  ByteStreamReader(const ByteStreamReader&) = delete;
  ByteStreamReader& operator=(const ByteStreamReader&) = delete;
  virtual ~ByteStreamReader() = default;

  virtual uint8_t ReadByte() = 0;
  virtual void ReadBytes(uint8_t* buffer, size_t length) = 0;
  // Skips to the next multiple of alignment, counted from the stream start.
  virtual void ReadAlignment(uint8_t alignment) = 0;
  // Bytes left to read; a serializer checks sizes against it before it
  // allocates, so every reader must tell.
  virtual size_t GetRemaining() const = 0;

  int32_t ReadInt32() { return ReadRaw<int32_t>(); }
  int64_t ReadInt64() { return ReadRaw<int64_t>(); }
  double ReadDouble() { return ReadRaw<double>(); }

  // Set once the bytes turn out not to be a valid message; a serializer that
  // meets an unknown type tag sets it too.
  void SetError() { has_error_ = true; }
  bool HasError() const { return has_error_; }

 private:
  friend class StandardCodecSerializer;

  template <typename V>
  V ReadRaw() {
    uint8_t bytes[sizeof(V)] = {};
    ReadBytes(bytes, sizeof(V));
    V value;
    std::memcpy(&value, bytes, sizeof(V));
    return value;
  }

  bool has_error_ = false;
  int nesting_depth_ = 0;  // Containers open in the value being read.
};

// A sink for message bytes.
class ByteStreamWriter {
 public:
  ByteStreamWriter() = default;
  ByteStreamWriter(const ByteStreamWriter&) = delete;
  ByteStreamWriter& operator=(const ByteStreamWriter&) = delete;
  virtual ~ByteStreamWriter() = default;

  virtual void WriteByte(uint8_t byte) = 0;
  virtual void WriteBytes(const uint8_t* bytes, size_t length) = 0;
  // Writes zero bytes up to the next multiple of alignment, counted from the
  // stream start.
  virtual void WriteAlignment(uint8_t alignment) = 0;

  void WriteInt32(int32_t value) { WriteRaw(value); }
  void WriteInt64(int64_t value) { WriteRaw(value); }
  void WriteDouble(double value) { WriteRaw(value); }

  // Set when a value cannot be encoded (a custom value no serializer knows);
  // the codec then answers no message.
  void SetError() { has_error_ = true; }
  bool HasError() const { return has_error_; }

 private:
  template <typename V>
  void WriteRaw(V value) {
    uint8_t bytes[sizeof(V)];
    std::memcpy(bytes, &value, sizeof(V));
    WriteBytes(bytes, sizeof(V));
  }

  bool has_error_ = false;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_BYTE_STREAMS_H_
