// The test crashes the Dart program can provoke to check the crash road end
// to end.
#pragma once

#include <string_view>

namespace tessary_error_sdk {

// "abort": the runtime's abort; "divzero": an integer divide by zero; any
// other type: a write of 42 to address zero. Returns only when the process
// survives the fault (under a debugger that skips it).
void ProvokeCrash(std::string_view type);

}  // namespace tessary_error_sdk
