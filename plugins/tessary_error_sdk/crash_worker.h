// A thread started with the hooks that runs pieces of a crash capture for
// the hook holding the hooks' lock, while the hook's thread waits:
// - the minidump, because the writer cannot capture the context of the
//   thread that calls it, and a dump written from another thread shows the
//   faulting thread with its stack;
// - the whole capture of a stack overflow, whose thread has no stack left.
// Started at install, not in the hook: a thread started while another
// thread holds the loader lock cannot run its first instruction.
#pragma once

#include <windows.h>

namespace tessary_error_sdk {

// Starts the worker (once; later calls do nothing). Answers whether it runs.
bool StartCrashWorker() noexcept;

// Runs `job(argument)` on the worker and waits for it to return; runs it on
// the calling thread when that is the worker itself or no worker runs
// (none was started, or it never began).
// Only the holder of the hooks' lock calls it, so jobs never overlap.
void RunOnCrashWorker(void (*job)(void* argument), void* argument) noexcept;

// Whether the calling thread is the worker.
bool OnCrashWorker() noexcept;

}  // namespace tessary_error_sdk
