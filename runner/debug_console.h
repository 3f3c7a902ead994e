// A console of the process's own, for a run under a debugger that was not
// started from one.
#pragma once

// Allocates a console and points standard output and error, the runtime's
// streams and the engine's at it; does nothing if no console can be made.
void OpenDebugConsole();
