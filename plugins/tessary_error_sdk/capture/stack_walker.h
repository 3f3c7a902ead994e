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

// Moves a context captured in a hook's own frame, by the hook, to the frame
// that CaptureStackTrace called from the same hook prints first: the
// crash's innermost frame outside the hook and the routine that called it.
// Answers false, leaving the context as it was, when a frame in between
// cannot be unwound.
bool UnwindToFirstReportedFrame(CONTEXT* hook_context) noexcept;

// The part of `path` after its last backslash or forward slash.
std::string_view PathLeafName(std::string_view path) noexcept;

// The symbol handler's start, replaceable because Wine's never fails: it
// accepts even a second start on the same process. Null restores
// SymInitialize.
using SymbolHandlerStart = SymbolSession::Start;
void SetSymbolHandlerStartForTesting(SymbolHandlerStart start);

}  // namespace tessary_error_sdk
