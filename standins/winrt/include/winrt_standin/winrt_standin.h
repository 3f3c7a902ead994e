// What the stand-in runtime offers tests beyond the system's interface.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// The stand-in's objects alive now (factories, streams, operations, ...).
long WINAPI WinrtStandInLiveObjects(void);
// TRUE once no worker thread of an operation is running (each lets go of
// what it holds before it counts as finished); FALSE after the time-out.
BOOL WINAPI WinrtStandInWaitForWorkers(DWORD timeout_ms);

#ifdef __cplusplus
}
#endif
