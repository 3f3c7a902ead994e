/*
 * Reads and writes codec messages in memory: the reader moves a cursor over a byte range, the
 * writer appends to a vector. ReadBytes and ReadAlignment go through ReadInPlace and share its
 * bounds check. Neither class owns its storage, which must outlive it.
 */
#include "flutter/byte_buffer_streams.h"

#include <cstring>

namespace flutter {

ByteBufferStreamReader::ByteBufferStreamReader(const uint8_t* bytes, size_t size)
    : bytes_(bytes), size_(bytes ? size : 0) {}

ByteBufferStreamReader::~ByteBufferStreamReader() = default;

uint8_t ByteBufferStreamReader::ReadByte() {
  if (location_ >= size_) {
    SetError();
    return 0;
  }
  return bytes_[location_++];
}

void ByteBufferStreamReader::ReadBytes(uint8_t* buffer, size_t length) {
  const uint8_t* source = ReadInPlace(length);
  if (!source) {
    std::memset(buffer, 0, length);
    return;
  }
  if (length > 0) std::memcpy(buffer, source, length);
}

void ByteBufferStreamReader::ReadAlignment(uint8_t alignment) {
  if (alignment == 0) return;
  const size_t misalignment = location_ % alignment;
  if (misalignment != 0) ReadInPlace(alignment - misalignment);
}

size_t ByteBufferStreamReader::GetRemaining() const { return size_ - location_; }

const uint8_t* ByteBufferStreamReader::ReadInPlace(size_t length) {
  // Comparing with what remains avoids location_ + length, which could wrap for a huge length.
  if (length > GetRemaining()) {
    SetError();
    // Skipping to the end makes later non-empty reads fail too, instead of resuming inside a
    // truncated message.
    location_ = size_;
    return nullptr;
  }
  const uint8_t* start = bytes_ + location_;
  location_ += length;
  return start;
}

ByteBufferStreamWriter::ByteBufferStreamWriter(std::vector<uint8_t>* buffer) : buffer_(buffer) {}

ByteBufferStreamWriter::~ByteBufferStreamWriter() = default;

void ByteBufferStreamWriter::WriteByte(uint8_t byte) { buffer_->push_back(byte); }

void ByteBufferStreamWriter::WriteBytes(const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  buffer_->insert(buffer_->end(), bytes, bytes + length);
}

void ByteBufferStreamWriter::WriteAlignment(uint8_t alignment) {
  if (alignment == 0) return;
  // With 5 bytes written and an alignment of 8, three zeros follow. Bytes already in the vector
  // count as well.
  const size_t misalignment = buffer_->size() % alignment;
  if (misalignment != 0) buffer_->insert(buffer_->end(), alignment - misalignment, 0);
}

}  // namespace flutter
