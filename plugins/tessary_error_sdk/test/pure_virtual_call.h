// A real pure virtual call, for the programs that test the crash hooks: it
// reaches the module's __cxa_pure_virtual (under MSVC, the runtime's
// pure-call handler).
#pragma once

namespace tessary_error_sdk {

void MakePureVirtualCall();

}  // namespace tessary_error_sdk
