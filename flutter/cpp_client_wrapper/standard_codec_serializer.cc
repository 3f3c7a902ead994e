/*
 * Turns EncodableValue trees into the standard codec's bytes and back. Each value is a one-byte
 * tag followed by its payload; strings, lists and maps put a size field of variable width first.
 * ReadValue and WriteValue recurse for containers, so elements use the same format as a top-level
 * value. Failures are recorded in the stream instead of being returned, so a caller must check
 * HasError before using a result. Padding and field order must stay identical on both sides, or
 * everything after the difference is misread.
 */
#include "flutter/standard_codec_serializer.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "flutter/byte_buffer_streams.h"

namespace flutter {

namespace {

// Type tags of the wire format.
enum class Tag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Size fields: one byte below kSize16, else an escape and a wider field.
constexpr uint8_t kSize16 = 254;
constexpr uint8_t kSize32 = 255;

void WriteTag(Tag tag, ByteStreamWriter* stream) { stream->WriteByte(static_cast<uint8_t>(tag)); }

// Bytes of a string or byte list: one copy, straight out of the message when
// it is in memory.
template <typename Container>
Container ReadByteRun(size_t size, ByteStreamReader* stream) {
  using Element = typename Container::value_type;
  static_assert(sizeof(Element) == 1, "byte containers only");
  // ReadInPlace yields a pointer into the message itself, so the container is built with one copy
  // and no zero fill. A null pointer gives an empty container.
  if (auto* buffer = dynamic_cast<ByteBufferStreamReader*>(stream)) {
    const uint8_t* bytes = buffer->ReadInPlace(size);
    if (!bytes) return Container();
    const auto* first = reinterpret_cast<const Element*>(bytes);
    return Container(first, first + size);
  }
  // Memory for the full size is taken before any byte is read, which is why the callers first
  // compare size with GetRemaining.
  Container bytes(size, Element{});
  stream->ReadBytes(reinterpret_cast<uint8_t*>(bytes.data()), size);
  return bytes;
}

template <typename Element>
EncodableValue ReadTypedList(size_t size, ByteStreamReader* stream) {
  // Padding is skipped before the size check because it uses up remaining bytes too. The check
  // divides instead of multiplying, so a huge size cannot wrap round: with 20 bytes left and
  // 8-byte elements, 20 / 8 = 2, and a claim of 3 is refused.
  stream->ReadAlignment(sizeof(Element));
  if (stream->HasError() || size > stream->GetRemaining() / sizeof(Element)) {
    stream->SetError();
    return EncodableValue();
  }
  std::vector<Element> elements(size);
  stream->ReadBytes(reinterpret_cast<uint8_t*>(elements.data()), size * sizeof(Element));
  return EncodableValue(std::move(elements));
}

}  // namespace

StandardCodecSerializer::StandardCodecSerializer() = default;

StandardCodecSerializer::~StandardCodecSerializer() = default;

// The static is built on first use, and C++ guarantees that this happens once even when several
// threads arrive together. Sharing it works because reading state lives in the stream.
const StandardCodecSerializer& StandardCodecSerializer::GetInstance() {
  static const StandardCodecSerializer instance;
  return instance;
}

EncodableValue StandardCodecSerializer::ReadValue(ByteStreamReader* stream) const {
  if (stream->HasError()) return EncodableValue();
  // Every value counts towards the nesting limit, so a custom serializer's
  // own containers are bounded too.
  if (stream->nesting_depth_ >= kMaxNestingDepth) {
    stream->SetError();
    return EncodableValue();
  }
  const uint8_t type = stream->ReadByte();
  if (stream->HasError()) return EncodableValue();
  // The depth is kept in the stream, since this method is const and the serializer may serve many
  // messages. It drops again after each value, so siblings do not add up; only values inside one
  // another do.
  ++stream->nesting_depth_;
  EncodableValue value = ReadValueOfType(type, stream);
  --stream->nesting_depth_;
  if (stream->HasError()) return EncodableValue();
  return value;
}

// The tag byte is already consumed here. A case that leaves the switch with break reaches the
// shared error exit at the end.
EncodableValue StandardCodecSerializer::ReadValueOfType(uint8_t type,
                                                        ByteStreamReader* stream) const {
  switch (static_cast<Tag>(type)) {
    case Tag::kNull:
      return EncodableValue();
    case Tag::kTrue:
      return EncodableValue(true);
    case Tag::kFalse:
      return EncodableValue(false);
    case Tag::kInt32:
      return EncodableValue(stream->ReadInt32());
    case Tag::kInt64:
      return EncodableValue(stream->ReadInt64());
    case Tag::kFloat64:
      // Must mirror WriteAlignment(8) in WriteValue. In a message holding just a double, the tag
      // is at offset 0, seven padding bytes follow and the number starts at offset 8.
      stream->ReadAlignment(8);
      return EncodableValue(stream->ReadDouble());
    // Never written by Dart; its reader takes the hexadecimal digits as a
    // string, and so do we.
    case Tag::kLargeInt:
    // The result is an ordinary string, so writing it again produces kString and not kLargeInt.
    case Tag::kString: {
      const size_t size = ReadSize(stream);
      if (stream->HasError() || size > stream->GetRemaining()) break;
      return EncodableValue(ReadByteRun<std::string>(size, stream));
    }
    case Tag::kUInt8List: {
      const size_t size = ReadSize(stream);
      if (stream->HasError() || size > stream->GetRemaining()) break;
      return EncodableValue(ReadByteRun<std::vector<uint8_t>>(size, stream));
    }
    case Tag::kInt32List:
      return ReadTypedList<int32_t>(ReadSize(stream), stream);
    case Tag::kInt64List:
      return ReadTypedList<int64_t>(ReadSize(stream), stream);
    case Tag::kFloat64List:
      return ReadTypedList<double>(ReadSize(stream), stream);
    case Tag::kFloat32List:
      return ReadTypedList<float>(ReadSize(stream), stream);
    case Tag::kList: {
      // Each element takes at least one byte. The list grows as elements
      // arrive: an element takes far more memory than its byte, so reserving
      // by the claim would let a short message demand gigabytes.
      const size_t size = ReadSize(stream);
      if (stream->HasError() || size > stream->GetRemaining()) break;
      EncodableList list;
      for (size_t i = 0; i < size; ++i) {
        list.push_back(ReadValue(stream));
        // Stops at the first bad element; the partly filled list is dropped.
        if (stream->HasError()) return EncodableValue();
      }
      return EncodableValue(std::move(list));
    }
    case Tag::kMap: {
      // Each entry takes at least two bytes.
      const size_t size = ReadSize(stream);
      // With 5 bytes left at most 2 entries fit, so a claim of 3 is refused before the loop
      // starts.
      if (stream->HasError() || size > stream->GetRemaining() / 2) break;
      EncodableMap map;
      for (size_t i = 0; i < size; ++i) {
        // Two separate statements fix the order, key first; as arguments of one call they could be
        // evaluated in either order. One error check after both is enough, because ReadValue
        // returns at once on a failed stream.
        EncodableValue key = ReadValue(stream);
        EncodableValue value = ReadValue(stream);
        if (stream->HasError()) return EncodableValue();
        // A repeated key keeps the last value, as the Dart reader does.
        map.insert_or_assign(std::move(key), std::move(value));
      }
      return EncodableValue(std::move(map));
    }
  }
  // An unknown tag, or a size that the remaining bytes cannot hold.
  stream->SetError();
  return EncodableValue();
}

// A failed read of a wide field returns 0, which is also a valid size, so callers have to ask
// HasError to tell them apart.
size_t StandardCodecSerializer::ReadSize(ByteStreamReader* stream) const {
  const uint8_t first = stream->ReadByte();
  if (first < kSize16) return first;
  if (first == kSize16) {
    // Zeroed so that memcpy has defined bytes to copy even if the read fails. Copying also avoids
    // an unaligned access, as the field can start at any offset.
    uint8_t bytes[2] = {};
    stream->ReadBytes(bytes, sizeof(bytes));
    uint16_t size;
    std::memcpy(&size, bytes, sizeof(size));
    return stream->HasError() ? 0 : size;
  }
  uint8_t bytes[4] = {};
  stream->ReadBytes(bytes, sizeof(bytes));
  uint32_t size;
  std::memcpy(&size, bytes, sizeof(size));
  return stream->HasError() ? 0 : size;
}

// Uses the narrowest form that fits: 253 is one byte, 254 becomes the escape 254 plus two bytes,
// and 65536 becomes 255 plus four. Sizes 254 and 255 need the wider form because their single
// bytes are the escapes. Wide fields are in the host's byte order, as ReadSize expects.
void StandardCodecSerializer::WriteSize(size_t size, ByteStreamWriter* stream) const {
  if (size < kSize16) {
    stream->WriteByte(static_cast<uint8_t>(size));
  } else if (size <= std::numeric_limits<uint16_t>::max()) {
    stream->WriteByte(kSize16);
    const uint16_t value = static_cast<uint16_t>(size);
    uint8_t bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    stream->WriteBytes(bytes, sizeof(bytes));
  } else if (size <= std::numeric_limits<uint32_t>::max()) {
    stream->WriteByte(kSize32);
    const uint32_t value = static_cast<uint32_t>(size);
    uint8_t bytes[sizeof(value)];
    std::memcpy(bytes, &value, sizeof(value));
    stream->WriteBytes(bytes, sizeof(bytes));
  } else {
    // The wire format has no wider size field.
    stream->SetError();
  }
}

// Alignment comes after the size because the size field takes 1, 3 or 5 bytes. Two doubles at the
// start of a message give the tag at offset 0, the size at 1, six padding bytes and the data at
// offsets 8 to 23. An empty list is padded too, matching ReadTypedList.
template <typename Element>
void StandardCodecSerializer::WriteTypedList(uint8_t tag, const std::vector<Element>& elements,
                                             ByteStreamWriter* stream) const {
  stream->WriteByte(tag);
  WriteSize(elements.size(), stream);
  stream->WriteAlignment(sizeof(Element));
  stream->WriteBytes(reinterpret_cast<const uint8_t*>(elements.data()),
                     elements.size() * sizeof(Element));
}

void StandardCodecSerializer::WriteValue(const EncodableValue& value,
                                         ByteStreamWriter* stream) const {
  // Cases follow the variant's alternative order.
  switch (value.index()) {
    case 0:
      WriteTag(Tag::kNull, stream);
      return;
    case 1:
      // The tag alone carries the value; no payload follows.
      WriteTag(std::get<bool>(value) ? Tag::kTrue : Tag::kFalse, stream);
      return;
    case 2:
      WriteTag(Tag::kInt32, stream);
      stream->WriteInt32(std::get<int32_t>(value));
      return;
    case 3:
      WriteTag(Tag::kInt64, stream);
      stream->WriteInt64(std::get<int64_t>(value));
      return;
    case 4:
      WriteTag(Tag::kFloat64, stream);
      stream->WriteAlignment(8);
      stream->WriteDouble(std::get<double>(value));
      return;
    case 5: {
      const auto& string = std::get<std::string>(value);
      WriteTag(Tag::kString, stream);
      WriteSize(string.size(), stream);
      stream->WriteBytes(reinterpret_cast<const uint8_t*>(string.data()), string.size());
      return;
    }
    case 6: {
      const auto& bytes = std::get<std::vector<uint8_t>>(value);
      WriteTag(Tag::kUInt8List, stream);
      WriteSize(bytes.size(), stream);
      stream->WriteBytes(bytes.data(), bytes.size());
      return;
    }
    case 7:
      WriteTypedList(static_cast<uint8_t>(Tag::kInt32List), std::get<std::vector<int32_t>>(value),
                     stream);
      return;
    case 8:
      WriteTypedList(static_cast<uint8_t>(Tag::kInt64List), std::get<std::vector<int64_t>>(value),
                     stream);
      return;
    case 9:
      WriteTypedList(static_cast<uint8_t>(Tag::kFloat64List), std::get<std::vector<double>>(value),
                     stream);
      return;
    case 10: {
      const auto& list = std::get<EncodableList>(value);
      WriteTag(Tag::kList, stream);
      WriteSize(list.size(), stream);
      for (const EncodableValue& element : list) WriteValue(element, stream);
      return;
    }
    case 11: {
      const auto& map = std::get<EncodableMap>(value);
      WriteTag(Tag::kMap, stream);
      WriteSize(map.size(), stream);
      // Key then value, the order in which the reader takes them. The size written above counts
      // entries, not single values.
      for (const auto& [key, entry] : map) {
        WriteValue(key, stream);
        WriteValue(entry, stream);
      }
      return;
    }
    // Index 12 is absent on purpose of the numbering: it falls to the default case. Variant
    // indices are not wire tags; this list has index 13 but tag 14.
    case 13:
      WriteTypedList(static_cast<uint8_t>(Tag::kFloat32List), std::get<std::vector<float>>(value),
                     stream);
      return;
    default:
      // A custom value needs a serializer that knows its type.
      stream->SetError();
      return;
  }
}

}  // namespace flutter
