// The way back out of a fault inside the stack walk or the minidump writer.
// Wine's debug-help library faults on the debug information of some
// modules (the host's and this plug-in's among them); the report is then
// written with what could be had rather than lost. Only these two steps
// are guarded: they run the library's parsing code over this process's
// own modules.
//
// The way back is the system's own: the guarded frame's registers, taken
// with RtlCaptureContext and put back with RtlRestoreContext. It restores
// the stack and frame without unwinding the dispatcher frames in between
// (which the runtime's longjmp would try), and it means the same with
// every compiler, where each compiler's setjmp builtin does not.
//
// One guarded step at a time in the process: only the holder of the
// hooks' lock, or the worker running its job, runs one.
#pragma once

#include <windows.h>

namespace tessary_error_sdk {

// Runs `step(argument)`; answers false when a fault inside it came back
// here instead (through BackOutOfGuardedStep), whose scopes then never
// ended: what they held is the caller's to end.
bool RunGuardedStep(void (*step)(void* argument), void* argument) noexcept;

// Runs `step()`, a callable of the caller's, the same way.
template <typename Step>
bool RunGuarded(Step& step) noexcept {
  return RunGuardedStep([](void* argument) { (*static_cast<Step*>(argument))(); }, &step);
}

// For a hook entered again on the thread inside a guarded step: goes back
// to that step's start and does not return. Returns on any other thread.
void BackOutOfGuardedStep() noexcept;

}  // namespace tessary_error_sdk
