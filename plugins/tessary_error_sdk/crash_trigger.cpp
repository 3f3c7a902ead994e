#include "crash_trigger.h"

#include <cstdlib>

#include <winutil/no_inline.h>

namespace tessary_error_sdk {
namespace {

// Each fault in a function of its own, kept out of line, so the report's
// stack names what was provoked.
TESSARY_NOINLINE void ProvokeAbort() { std::abort(); }

// Everything volatile: the compiler may neither fold the operation nor drop
// it as unused, and a store to a literal null would be compiled into a trap
// instruction instead of a write.
TESSARY_NOINLINE void ProvokeDivideByZero() {
  volatile int dividend = 1;
  volatile int divisor = 0;
  volatile int quotient = dividend / divisor;
  (void)quotient;
}

TESSARY_NOINLINE void ProvokeNullWrite() {
  volatile int* volatile address = nullptr;
  *address = 42;
}

}  // namespace

void ProvokeCrash(std::string_view type) {
  if (type == "abort") {
    ProvokeAbort();
  } else if (type == "divzero") {
    ProvokeDivideByZero();
  } else {
    ProvokeNullWrite();
  }
}

}  // namespace tessary_error_sdk
