// The calling thread's information block: its stack bounds and the list of
// frame-based handlers that Wine keeps there.
#pragma once

#include <windows.h>

namespace tessary_error_sdk {

#if defined(__GNUC__)
// GCC takes the header's read of the thread block at offset 0 for an
// out-of-bounds access.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
inline NT_TIB* CurrentThreadBlock() noexcept { return reinterpret_cast<NT_TIB*>(::NtCurrentTeb()); }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace tessary_error_sdk
