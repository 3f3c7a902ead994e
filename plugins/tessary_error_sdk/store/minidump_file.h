// The stored minidumps: "<ms><suffix>" in the minidump folder, the suffix
// naming the hook that wrote it, and the folder kept to the newest
// kMaxStoredMinidumps.
#pragma once

#include <windows.h>
#include <dbghelp.h>

#include <cstddef>
#include <string>

#include "platform_calls.h"

namespace tessary_error_sdk {

inline constexpr std::size_t kMaxStoredMinidumps = 20;

inline constexpr MINIDUMP_TYPE kMinidumpType =
    static_cast<MINIDUMP_TYPE>(MiniDumpWithDataSegs | MiniDumpWithHandleData |
                               MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);
static_assert(kMinidumpType == 0x1025, "the dump type readers of our dumps expect");

// Which hook a minidump comes from; its file name says so.
enum class MinidumpKind { kUnhandledException, kSignal, kPureCall, kInvalidParameter };

// ".dmp", "_signal.dmp", "_purecall.dmp" or "_invalidparam.dmp".
const wchar_t* MinidumpSuffix(MinidumpKind kind) noexcept;

// Writes "<ms><suffix>" into the minidump folder `folder`, the milliseconds
// read from the crash clock, and on success trims the folder to its newest
// kMaxStoredMinidumps files. Answers the dump's UTF-8 path, or empty when
// no minidump was written (the folder is then not pruned; an empty folder
// writes nothing). `exception` is the faulting thread's exception, or
// null; `callback` is handed to the writer. The clock and the writer come
// from `calls`. Throws std::bad_alloc only.
std::string StoreMinidumpFile(const std::wstring& folder, MinidumpKind kind,
                              const MINIDUMP_EXCEPTION_INFORMATION* exception,
                              const MINIDUMP_CALLBACK_INFORMATION* callback,
                              const PlatformCalls& calls);

// Writes a minidump of this process to `path` with `calls`' writer,
// overwriting any file there. A dump that fails leaves no file.
bool WriteMinidump(const std::wstring& path, const MINIDUMP_EXCEPTION_INFORMATION* exception,
                   const MINIDUMP_CALLBACK_INFORMATION* callback,
                   const PlatformCalls& calls) noexcept;

// For a capture that ends before the dump being written is complete: its
// file goes when the process ends. Allocates nothing and takes no lock.
void DiscardMinidumpInProgress() noexcept;

// For a capture that backed out of a fault inside the writer, whose scope
// never ended: its file is closed and goes.
void CloseAbandonedMinidump() noexcept;

}  // namespace tessary_error_sdk
