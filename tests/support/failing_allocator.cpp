// The replaceable allocation functions of the binary that links this file.
// Every form is replaced, so each allocation and its release go through one
// pair.
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace test_support {
namespace {

// kOnce disarms itself after its one failure; kFromThenOn fails until stopped.
enum class Mode { kNone, kOnce, kFromThenOn };

// Per thread, so arming a failure leaves allocations on other threads alone.
thread_local Mode t_mode = Mode::kNone;
thread_local long t_allowed = 0;
thread_local long t_failed = 0;

void Start(Mode mode, long allocations) {
  t_allowed = allocations;
  t_failed = 0;
  t_mode = mode;
}

// With 2 allowed, the first two calls count down to 0 and the third fails; a fourth succeeds under
// kOnce and fails under kFromThenOn.
bool AllocationShouldFail() noexcept {
  if (t_mode == Mode::kNone) return false;
  if (t_allowed > 0) {
    --t_allowed;
    return false;
  }
  ++t_failed;
  if (t_mode == Mode::kOnce) t_mode = Mode::kNone;
  return true;
}

void* Allocate(std::size_t size) noexcept {
  if (AllocationShouldFail()) return nullptr;
  // malloc(0) may return null, which operator new would take for a failure.
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void FailOneAllocationAfter(long allocations) { Start(Mode::kOnce, allocations); }

void FailAllocationsAfter(long allocations) { Start(Mode::kFromThenOn, allocations); }

// The count survives kOnce disarming itself, until the next start on this thread. 0 means the
// armed failure was never reached.
long StopFailingAllocations() {
  t_mode = Mode::kNone;
  return t_failed;
}

}  // namespace test_support

using test_support::Allocate;

// Throws at once, without calling a new-handler. The array form forwards here, so it counts as one
// allocation.
void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
