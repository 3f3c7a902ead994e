// What decoding a hostile message may allocate. A claimed element count is
// checked against the bytes present, but one element takes far more memory
// than its one byte on the wire: memory taken by the claim alone, before the
// elements are there, would let a short message demand gigabytes.
//
// This binary replaces the global operator new to see every allocation.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "flutter/standard_message_codec.h"
#include "hex.h"

namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

}  // namespace

// The replacements pair malloc with free; GCC judges by the names alone.
// Only GCC has the warning (MSVC would reject the pragma under /WX).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
  if (g_watching.load(std::memory_order_relaxed)) {
    size_t largest = g_largest.load(std::memory_order_relaxed);
    while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
    }
  }
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace flutter {
namespace {

using testing::Concat;
using testing::Hex;
using testing::Repeat;

// The largest single allocation while decoding bytes.
size_t LargestAllocationDecoding(const std::vector<uint8_t>& bytes) {
  g_largest = 0;
  g_watching = true;
  auto decoded = StandardMessageCodec::GetInstance().DecodeMessage(bytes);
  g_watching = false;
  EXPECT_EQ(decoded, nullptr);
  return g_largest;
}

// count lists nested in one another, each claiming `claimed` elements.
std::vector<uint8_t> NestedClaims(size_t count, uint32_t claimed) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    const std::vector<uint8_t> header = {0x0C,
                                         0xFF,
                                         static_cast<uint8_t>(claimed),
                                         static_cast<uint8_t>(claimed >> 8),
                                         static_cast<uint8_t>(claimed >> 16),
                                         static_cast<uint8_t>(claimed >> 24)};
    bytes = Concat(bytes, header);
  }
  return bytes;
}

TEST(DecodeAllocationTest, ClaimedCountsTakeNoMemoryBeforeTheirElementsArrive) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      // 60000 elements claimed; the first is a byte list holding nearly all
      // the bytes, and the second never comes.
      {"a list whose first element holds the bytes",
       Concat(Hex("0C FE 60 EA 08 FE 50 EA"), Repeat(1, 60000))},
      // Every level's claim fits the bytes after it, and the levels are alive
      // together while the innermost one is read.
      {"nested lists each claiming the rest",
       Concat(NestedClaims(100, 60000), Repeat(0xFF, 60000))},
  };
  for (const Case& c : cases) {
    EXPECT_LE(LargestAllocationDecoding(c.bytes), c.bytes.size()) << c.what;
  }
}

}  // namespace
}  // namespace flutter
