#include "platform_calls.h"

namespace tessary_error_sdk {
namespace {

// A test may set the record on one thread while the channel reads it on
// another.
SRWLOCK g_lock = SRWLOCK_INIT;
PlatformCalls g_in_force;

}  // namespace

PlatformCalls PlatformCallsInForce() noexcept {
  ::AcquireSRWLockShared(&g_lock);
  const PlatformCalls calls = g_in_force;
  ::ReleaseSRWLockShared(&g_lock);
  return calls;
}

void SetPlatformCallsForTesting(const PlatformCalls& calls) noexcept {
  ::AcquireSRWLockExclusive(&g_lock);
  g_in_force = calls;
  ::ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace tessary_error_sdk
