// Buffers that once held a huge line or reply give the memory back, instead
// of keeping their peak size for the rest of the program's life.
#pragma once

#include <cstddef>
#include <string>

namespace dart_app {

// Capacity a buffer may keep beyond what it holds; above it, spare room of
// more than three quarters is given back.
inline constexpr size_t kKeptBufferBytes = 1u << 20;

// Replaces `bytes` by a copy of its part from `from` on when that leaves most
// of its capacity unused; otherwise only cuts the first `from` bytes off.
inline void KeepFrom(std::string& bytes, size_t from) {
  const size_t left = bytes.size() - from;
  if (bytes.capacity() > kKeptBufferBytes && left < bytes.capacity() / 4) {
    // Swapped, not assigned: assigning a short string keeps the old room.
    std::string(bytes, from).swap(bytes);
  } else {
    bytes.erase(0, from);
  }
}

}  // namespace dart_app
