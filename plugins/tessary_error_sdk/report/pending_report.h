// The report written without the capture, when the capture cannot finish:
// by the watchdog at its bound, or by a hook when a fault inside it ends
// the capture early. The hooks keep what the capture has got so far in
// memory set aside; this writes it.
//
// Written that way it takes no lock the crashed process may hold: no
// loader lock and no heap (the faulting thread may have crashed inside the
// allocator, or another thread may hold a heap's or the loader's lock for
// good). The report folder is therefore looked up at install, and the file
// goes through the system's native file calls, which take neither. The
// folder is not pruned then; the next report written the usual way prunes
// it. It never replaces a report already stored under its name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform_calls.h"

namespace tessary_error_sdk {

// Looks up what the report needs that may not be looked up in a crash (the
// crash report folder `folder`, the machine's and user's names, the system
// version) and keeps it, with `calls` for the clock and the memory query.
// Called at install; answers false when the folder cannot be kept (no
// report is then written this way).
bool PreparePendingReport(const std::wstring& folder, const PlatformCalls& calls) noexcept;

// What the capture got: the faulting thread, the report's id
// (milliseconds since 1970 UTC), the hook's message, the stack text, and
// the path of a complete minidump (empty: none). Views of memory the
// caller set aside.
struct PendingReportFields {
  DWORD thread_id;
  std::uint64_t id;
  std::string_view message;
  std::string_view stack;
  std::string_view minidump_path;
};

// Stores `fields` as "<id>_<id>.json" unless a report of that name exists.
// Allocates nothing and takes no lock; one writer at a time.
void WritePendingReport(const PendingReportFields& fields) noexcept;

}  // namespace tessary_error_sdk
