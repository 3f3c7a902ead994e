/*
 * Keeps one atomic count for the whole module, so threads can create and destroy objects without a
 * lock.
 */
#include "live_objects.h"

#include <atomic>

namespace winrt_standin {
namespace {
std::atomic<long> live_objects{0};
}  // namespace

void ObjectCreated() noexcept { ++live_objects; }
void ObjectDestroyed() noexcept { --live_objects; }
long LiveObjects() noexcept { return live_objects.load(); }

}  // namespace winrt_standin
