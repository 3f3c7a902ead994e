// qsort for everything linked into this DLL, Tesseract and Leptonica among
// them, sorting stably as the GNU C library's does (a merge sort). The C
// runtime's qsort leaves elements that compare equal in any order, and
// Tesseract's layout analysis sorts blobs, lines and columns whose keys tie
// often: with another order of ties it groups a page otherwise, so the
// stand-in would read pages otherwise than Tesseract's command line on
// Linux reads the same file.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" void qsort(void* base, size_t count, size_t size,
                      int (*compare)(const void*, const void*)) {
  if (count < 2 || size == 0) return;
  auto* bytes = static_cast<unsigned char*>(base);
  try {
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return compare(bytes + a * size, bytes + b * size) < 0;
    });
    std::vector<unsigned char> sorted(count * size);
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(sorted.data() + i * size, bytes + order[i] * size, size);
    }
    std::memcpy(bytes, sorted.data(), count * size);
  } catch (const std::bad_alloc&) {
    // No memory for the merge: an insertion sort in place, stable too.
    auto* held = static_cast<unsigned char*>(std::malloc(size));
    if (held == nullptr) std::abort();
    for (size_t i = 1; i < count; ++i) {
      std::memcpy(held, bytes + i * size, size);
      size_t j = i;
      while (j > 0 && compare(bytes + (j - 1) * size, held) > 0) {
        std::memcpy(bytes + j * size, bytes + (j - 1) * size, size);
        --j;
      }
      std::memcpy(bytes + j * size, held, size);
    }
    std::free(held);
  }
}
