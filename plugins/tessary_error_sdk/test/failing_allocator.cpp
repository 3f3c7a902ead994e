// The replaceable allocation functions of this binary. Every form is
// replaced, so each allocation and its release go through one pair.
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace tessary_error_sdk::testing {
namespace {

// Per thread, so a thread the system runs meanwhile is never hit.
thread_local bool t_failing = false;
thread_local long t_allowed = 0;
thread_local long t_failed = 0;

bool ShouldFail() noexcept {
  if (!t_failing) return false;
  if (t_allowed > 0) {
    --t_allowed;
    return false;
  }
  ++t_failed;
  return true;
}

}  // namespace

void FailAllocationsAfter(long allocations) {
  t_allowed = allocations;
  t_failed = 0;
  t_failing = true;
}

long StopFailingAllocations() {
  t_failing = false;
  return t_failed;
}

}  // namespace tessary_error_sdk::testing

using tessary_error_sdk::testing::ShouldFail;

void* operator new(std::size_t size) {
  if (!ShouldFail()) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (ShouldFail()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
