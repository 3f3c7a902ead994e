// Makes the test binary's operator new fail on demand, as when memory runs
// out: from a chosen allocation on, on the thread that asked, every
// allocation throws std::bad_alloc (the nothrow forms answer null).
#pragma once

namespace tessary_error_sdk::testing {

// Lets the next `allocations` allocations of this thread succeed and fails
// every one after them, until StopFailingAllocations.
void FailAllocationsAfter(long allocations);

// Ends the failures; answers how many allocations failed since the start.
long StopFailingAllocations();

}  // namespace tessary_error_sdk::testing
