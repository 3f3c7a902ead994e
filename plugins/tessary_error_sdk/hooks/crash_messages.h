// The one-line messages the crash hooks put into a report, and the names of
// exception codes and signals they are made of.
#pragma once

#include <windows.h>

#include <string>

#include <winutil/fixed_text.h>

namespace tessary_error_sdk {

// The upper-case name of a structured-exception code, or "UNKNOWN".
const char* GetExceptionCodeName(DWORD code);

// The runtime library's name of a signal number, or "UNKNOWN".
const char* GetSignalName(int signal_number);

// Room for a message: one line, whose only parts of unbounded length (an
// invalid parameter's function and file) are cut where they overflow.
using MessageText = winutil::FixedText<2048>;

// Each appends a message without a heap, so a hook can name its fault
// before anything that may wait on a lock, and the string forms below.

// "UNHANDLED_EXCEPTION: <name> (0x<code>)", and for an access violation
// " - Read|Write|Execute at 0x<address>".
void AppendExceptionMessage(winutil::TextBuffer& out, const EXCEPTION_RECORD& record) noexcept;
std::string FormatExceptionMessage(const EXCEPTION_RECORD& record);

// "SIGNAL: <name> (<n>)".
void AppendSignalMessage(winutil::TextBuffer& out, int signal_number) noexcept;
std::string FormatSignalMessage(int signal_number);

// "INVALID_PARAMETER", then " in <function>" and " at <file>:<line>" for
// what the runtime passed (the release runtime passes neither).
void AppendInvalidParameterMessage(winutil::TextBuffer& out, const wchar_t* function,
                                   const wchar_t* file, unsigned line) noexcept;
std::string FormatInvalidParameterMessage(const wchar_t* function, const wchar_t* file,
                                          unsigned line);

// The stack text of an invalid-parameter report: the walked stack, headed
// by the expression when the runtime passed one; the expression alone or a
// fallback when the walk yielded nothing.
std::string InvalidParameterStack(const std::string& walked, const wchar_t* expression);

inline constexpr char kSignalStackFallback[] = "Signal handler - stack trace capture failed";
inline constexpr char kPureCallStackFallback[] = "Pure virtual call - stack trace capture failed";
inline constexpr char kInvalidParameterStackFallback[] =
    "Invalid parameter - stack trace capture failed";
inline constexpr char kPureCallMessage[] = "PURECALL: Pure virtual function call";

}  // namespace tessary_error_sdk
