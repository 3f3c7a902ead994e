#include "stated_resolution.h"

#include <cstring>

namespace winrt_standin {
namespace {

constexpr BYTE kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

unsigned BigEndian(const BYTE* p, int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | p[i];
  return value;
}

unsigned LittleEndian(const BYTE* p, int count) {
  unsigned value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Chunks up to the first image data; pHYs counts in metres only (unit 1).
bool PngStates(const BYTE* bytes, size_t size) {
  size_t at = sizeof kPngSignature;
  while (at + 8 <= size) {
    const size_t length = BigEndian(bytes + at, 4);
    const BYTE* type = bytes + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
    if (std::memcmp(type, "pHYs", 4) == 0) {
      return length >= 9 && at + 8 + 9 <= size && bytes[at + 8 + 8] == 1;
    }
    if (length > size - at - 8) return false;
    at += 8 + length + 4;  // header, data, CRC
  }
  return false;
}

// The JFIF segment (APP0) right after the start of image: units 1 (dots per
// inch) or 2 (per centimetre) state a resolution, 0 only an aspect ratio.
bool JpegStates(const BYTE* bytes, size_t size) {
  size_t at = 2;
  while (at + 4 <= size && bytes[at] == 0xFF) {
    const BYTE marker = bytes[at + 1];
    const size_t length = BigEndian(bytes + at + 2, 2);
    if (marker == 0xDA || length < 2) return false;  // start of scan: no more headers
    if (marker == 0xE0 && length >= 16 && at + 2 + length <= size &&
        std::memcmp(bytes + at + 4, "JFIF\0", 5) == 0) {
      const BYTE units = bytes[at + 11];
      return (units == 1 || units == 2) && BigEndian(bytes + at + 14, 2) != 0;
    }
    at += 2 + length;
  }
  return false;
}

// The first directory's YResolution tag (283).
bool TiffStates(const BYTE* bytes, size_t size) {
  const bool little = bytes[0] == 'I';
  auto read = [&](size_t at, int count) {
    return little ? LittleEndian(bytes + at, count) : BigEndian(bytes + at, count);
  };
  const size_t directory = read(4, 4);
  if (directory + 2 > size) return false;
  const size_t entries = read(directory, 2);
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + 12 * i;
    if (entry + 12 > size) return false;
    if (read(entry, 2) == 283) return true;
  }
  return false;
}

// BITMAPINFOHEADER's vertical pixels per metre, after the 14-byte file
// header and four fields.
bool BmpStates(const BYTE* bytes, size_t size) {
  constexpr size_t kYPelsPerMeter = 14 + 28;
  return size >= kYPelsPerMeter + 4 && LittleEndian(bytes + 14, 4) >= 40 &&
         LittleEndian(bytes + kYPelsPerMeter, 4) != 0;
}

}  // namespace

bool StatesResolution(const BYTE* bytes, size_t size) {
  if (bytes == nullptr || size < 8) return false;
  if (std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0) return PngStates(bytes, size);
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) return JpegStates(bytes, size);
  if ((std::memcmp(bytes, "II*\0", 4) == 0) || (std::memcmp(bytes, "MM\0*", 4) == 0)) {
    return TiffStates(bytes, size);
  }
  if (bytes[0] == 'B' && bytes[1] == 'M') return BmpStates(bytes, size);
  return false;
}

}  // namespace winrt_standin
