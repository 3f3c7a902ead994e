// Makes a test binary's operator new fail on demand, as when memory runs
// out. Linking tessary_failing_allocator replaces every form of the
// binary's operator new and delete; until a test asks, they only allocate.
// Failures count only allocations of the thread that asked, so a thread
// the system runs meanwhile is never hit. A failing allocation throws
// std::bad_alloc; the nothrow forms answer null.
#pragma once

namespace test_support {

// Lets the next `allocations` allocations of this thread succeed and fails
// the one after them, once.
void FailOneAllocationAfter(long allocations);

// Lets the next `allocations` allocations of this thread succeed and fails
// every one after them, until StopFailingAllocations.
void FailAllocationsAfter(long allocations);

// Ends either kind of failure; answers how many allocations failed since
// the last start.
long StopFailingAllocations();

}  // namespace test_support
