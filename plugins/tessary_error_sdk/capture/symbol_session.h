// The process's debug-help symbol session, opened by scope. The walker opens
// one that enumerates every module; the minidump writer opens a light one
// when none is open. Sessions never nest: an object that finds one of ours
// already open uses it and leaves it open, so only the opener ends it.
//
// Like the debug-help library itself, not for concurrent use: the crash
// handlers serialise everything that opens one.
#pragma once

#include <windows.h>

namespace tessary_error_sdk {

class SymbolSession {
 public:
  // SymInitialize's shape, so tests can stand in for it.
  using Start = BOOL(WINAPI*)(HANDLE process, PCSTR search_path, BOOL invade_process);

  // Opens a session for the current process with `start` (null:
  // SymInitialize), enumerating every loaded module when `invade_process`.
  SymbolSession(bool invade_process, Start start = nullptr) noexcept;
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

}  // namespace tessary_error_sdk
