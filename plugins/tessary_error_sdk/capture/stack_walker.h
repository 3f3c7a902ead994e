// Symbolised stack traces as text, one line per frame:
//   #<index> 0x<address>[ <module>][ <symbol>[+0x<displacement>]][ (<file>:<line>)]
// Names come from the ANSI forms of the debug-help and module functions.
//
// The debug-help library is not safe for concurrent use: callers serialise
// captures (the crash handlers hold their lock). Nothing here throws: when
// memory runs out, a capture answers the whole frame lines it printed.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "symbol_session.h"

namespace tessary_error_sdk {

inline constexpr char kSymbolHandlerFailureText[] = "Failed to initialize symbol handler\n";
inline constexpr int kMaxStackFrames = 64;

// Walks the calling thread. Omits the three innermost frames: this function,
// the handler that called it, and the routine that called the handler.
std::string CaptureStackTrace() noexcept;

// Walks from a structured exception's context record; works on a copy, so
// the record can still go to the minidump writer and a previous filter.
std::string CaptureStackTraceFromContext(const CONTEXT& context) noexcept;

// Walks the calling thread from a hook, printing from the frame after the
// one at `return_address`: the hook's own return address, in the routine
// that called it (the hook captures it itself). So the walker's frames,
// the hook's, whatever lies between and that routine are left out, however
// many they are.
std::string CaptureStackTraceAbove(const void* return_address) noexcept;

// Moves a context captured in a hook's own frame to the frame that
// CaptureStackTraceAbove(`return_address`) prints first: the caller of the
// routine `return_address` lies in. Answers false, leaving the context as
// it was, when a frame on the way cannot be unwound or the address is not
// met.
bool UnwindAbove(CONTEXT* context, const void* return_address) noexcept;

// The part of `path` after its last backslash or forward slash.
std::string_view PathLeafName(std::string_view path) noexcept;

// The symbol handler's start, replaceable because Wine's never fails: it
// accepts even a second start on the same process. Null restores
// SymInitialize.
using SymbolHandlerStart = SymbolSession::Start;
void SetSymbolHandlerStartForTesting(SymbolHandlerStart start);

}  // namespace tessary_error_sdk
