// Symbolised stack traces as text, one line per frame:
//   #<index> 0x<address>[ <module>][ <symbol>[+0x<displacement>]][ (<file>:<line>)]
// Names come from the ANSI forms of the debug-help and module functions.
//
// The debug-help library is not safe for concurrent use: callers serialise
// captures (the crash handlers hold their lock). Nothing here throws: when
// memory runs out, a capture answers the whole frame lines it printed.
//
// The symbol session the walk reads names in is opened here too, by scope;
// the minidump writer opens a light one of its own.
#pragma once

#include <windows.h>
#include <dbghelp.h>

#include <string>
#include <string_view>

#include "platform_calls.h"

namespace tessary_error_sdk {

// The process's debug-help symbol session, opened by scope. The walker opens
// one that enumerates every module; the minidump writer opens a light one
// when none is open. Sessions never nest: an object that finds one of ours
// already open uses it and leaves it open, so only the opener ends it.
// Serialised as the captures are.
class SymbolSession {
 public:
  // Opens a session for the current process with `start`, enumerating
  // every loaded module when `invade_process`.
  explicit SymbolSession(bool invade_process,
                         decltype(&::SymInitialize) start = &::SymInitialize) noexcept;
  ~SymbolSession();
  SymbolSession(const SymbolSession&) = delete;
  SymbolSession& operator=(const SymbolSession&) = delete;

  // Whether a session is open for the holder: its own or one found open.
  bool is_open() const noexcept { return open_; }

  // Whether any session of ours is open in the process.
  static bool AnyOpen() noexcept;

  // For the crash hooks after backing out of a fault inside a holder's
  // scope, whose destructor then never runs: ends the abandoned session,
  // so the next holder opens a session of its own. Left open, Wine's
  // minidump writer would walk every module it enumerated.
  static void EndAbandoned() noexcept;

 private:
  bool open_ = false;
  bool owns_ = false;
};

inline constexpr char kSymbolHandlerFailureText[] = "Failed to initialize symbol handler\n";
inline constexpr int kMaxStackFrames = 64;

// Each walk opens its session with `calls`' symbol handler start.

// Walks from a structured exception's context record; works on a copy, so
// the record can still go to the minidump writer and a previous filter.
std::string CaptureStackTraceFromContext(const CONTEXT& context,
                                         const PlatformCalls& calls) noexcept;

// Walks the calling thread from a hook, printing from the frame after the
// one at `return_address`: the hook's own return address, in the routine
// that called it (the hook captures it itself). So the walker's frames,
// the hook's, whatever lies between and that routine are left out, however
// many they are.
std::string CaptureStackTraceAbove(const void* return_address, const PlatformCalls& calls) noexcept;

// Moves a context captured in a hook's own frame to the frame that
// CaptureStackTraceAbove(`return_address`) prints first: the caller of the
// routine `return_address` lies in. Answers false, leaving the context as
// it was, when a frame on the way cannot be unwound or the address is not
// met.
bool UnwindAbove(CONTEXT* context, const void* return_address) noexcept;

// The part of `path` after its last backslash or forward slash.
std::string_view PathLeafName(std::string_view path) noexcept;

}  // namespace tessary_error_sdk
