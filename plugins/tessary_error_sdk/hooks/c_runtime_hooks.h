// The C runtime's process-wide fault settings, set in the runtime DLL that
// this module (and every other module of the process) really calls.
//
// With mingw-w64 the runtime is msvcrt.dll, and the import library brings
// its own stand-ins for some setters, which the DLL's own checks never
// consult; some msvcrt.dll builds (Wine's among them) export none of these
// setters at all. So each is looked up in the loaded DLL at run time and
// called only where it exists.
#pragma once

#include <cstdint>

namespace tessary_error_sdk {

using PureCallFunction = void(__cdecl*)();
using InvalidParameterFunction = void(__cdecl*)(const wchar_t* expression, const wchar_t* function,
                                                const wchar_t* file, unsigned int line,
                                                std::uintptr_t reserved);

// Each hands `handler` to the runtime where it has the setter, and does
// nothing where it has none.
void SetRuntimePureCallHandler(PureCallFunction handler);
void SetRuntimeInvalidParameterHandler(InvalidParameterFunction handler);

// Clears abort's message and its hand-off to error reporting. Where the
// runtime cannot (no _set_abort_behavior), abort's message at least goes to
// standard error instead of a dialog box that would hold the dying process.
void DisableAbortMessage();

// The runtime's own slot for the exception a SIGSEGV, SIGILL or SIGFPE
// handler runs for (`_pxcptinfoptrs`): the address of an EXCEPTION_POINTERS
// pointer, null where the runtime leaves it empty. Null when the runtime has
// no such slot. Looked up ahead (at install): the lookup waits for the
// loader lock, which a hook must not.
using ExceptionPointersSlot = void**(__cdecl*)();
ExceptionPointersSlot FindRuntimeExceptionPointersSlot();

}  // namespace tessary_error_sdk
