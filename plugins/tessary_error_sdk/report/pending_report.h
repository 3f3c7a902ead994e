// The report of the capture under way, kept from the hook's first step in
// memory set aside at install, so that it can be written when the capture
// cannot finish: by the watchdog at its bound, or by the hook itself when
// a fault inside it ends the capture early.
//
// Written that way it takes no lock the crashed process may hold: no
// loader lock and no heap (the faulting thread may have crashed inside the
// allocator, or another thread may hold a heap's or the loader's lock for
// good). The report folder is therefore looked up at install, and the file
// goes through the system's native file calls, which take neither. It is
// the report the capture would have written, with what the capture had
// got so far: the hook's message, the walked stack if the walk had
// finished (else the hook's fallback text), and the minidump's path only
// if the dump was complete. The folder is not pruned then; the next report
// written the usual way prunes it.
//
// One fault leaves one report: the usual report and this one share an id
// (the hook's start, until the usual writer takes its own); this one never
// replaces a report already stored, and the usual one replaces this one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary_error_sdk {

// Looks up what the report needs that may not be looked up in a crash (the
// crash report folder `folder`, the machine's and user's names, the system
// version) and keeps it. Called at install; answers false when the folder
// cannot be kept (the watchdog then writes no report).
bool PreparePendingReport(const std::wstring& folder) noexcept;

// The holder of the hooks' lock begins a capture for the fault of
// `thread_id` with its one-line `message` and the stack text that stands
// for a walk that never finished. Takes the report's id from the crash
// clock for now. Allocates nothing and takes no lock.
void BeginPendingReport(DWORD thread_id, std::string_view message,
                        std::string_view fallback_stack) noexcept;

// The report's id (milliseconds since 1970 UTC), as the usual report
// writer takes it when it begins.
void SetPendingReportId(std::uint64_t id) noexcept;

// What the capture has got: the walked stack text (as the report would
// carry it), and the UTF-8 path of a dump that is complete.
void SetPendingStack(std::string_view stack) noexcept;
void SetPendingMinidump(std::string_view path) noexcept;

// The report was stored the usual way: nothing is left to write.
void MarkPendingReportStored() noexcept;

// The capture let the process go on (a previous filter repaired the fault):
// nothing is pending until the next begins.
void EndPendingReport() noexcept;

// Writes the pending report unless it was stored or written already, or
// no capture has begun; a minidump not completed is discarded. Allocates
// nothing and takes no lock.
void WritePendingReport() noexcept;

}  // namespace tessary_error_sdk
