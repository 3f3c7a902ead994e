#include "minidump_file.h"

#include <atomic>
#include <cstdint>
#include <new>

#include <winutil/unique_resource.h>

#include "crash_store.h"
#include "stack_walker.h"

namespace tessary_error_sdk {
namespace {

// The file the writer is filling this moment, opened with delete access so
// that another thread can discard it.
std::atomic<HANDLE> g_in_progress{nullptr};

bool ReadAt(HANDLE file, std::uint64_t offset, void* data, DWORD size) noexcept {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  return ::ReadFile(file, data, size, &read, &at) && read == size;
}

// Wine's writer, told to leave threads out, still gives the thread list
// the size of all of them, and readers refuse a list whose size does not
// match its count: the size is set to the count's. A list that matches
// (every other writer's) is left as it is.
void MatchThreadListSizeToCount(HANDLE file) noexcept {
  MINIDUMP_HEADER header = {};
  if (!ReadAt(file, 0, &header, sizeof(header))) return;
  for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
    const std::uint64_t entry =
        header.StreamDirectoryRva + std::uint64_t{i} * sizeof(MINIDUMP_DIRECTORY);
    MINIDUMP_DIRECTORY directory = {};
    if (!ReadAt(file, entry, &directory, sizeof(directory))) return;
    if (directory.StreamType != ThreadListStream) continue;
    ULONG32 count = 0;
    if (!ReadAt(file, directory.Location.Rva, &count, sizeof(count))) return;
    const ULONG32 size = sizeof(count) + count * sizeof(MINIDUMP_THREAD);
    if (directory.Location.DataSize <= size) return;
    directory.Location.DataSize = size;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(entry);
    at.OffsetHigh = static_cast<DWORD>(entry >> 32);
    DWORD written = 0;
    ::WriteFile(file, &directory, sizeof(directory), &written, &at);
    return;
  }
}

void DeleteOnClose(HANDLE file) noexcept {
  FILE_DISPOSITION_INFO remove = {TRUE};
  ::SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof(remove));
}

}  // namespace

const wchar_t* MinidumpSuffix(MinidumpKind kind) noexcept {
  switch (kind) {
    case MinidumpKind::kSignal:
      return L"_signal.dmp";
    case MinidumpKind::kPureCall:
      return L"_purecall.dmp";
    case MinidumpKind::kInvalidParameter:
      return L"_invalidparam.dmp";
    case MinidumpKind::kUnhandledException:
      break;
  }
  return L".dmp";
}

std::string StoreMinidumpFile(const std::wstring& folder, MinidumpKind kind,
                              const MINIDUMP_EXCEPTION_INFORMATION* exception,
                              const MINIDUMP_CALLBACK_INFORMATION* callback,
                              const PlatformCalls& calls) {
  if (folder.empty()) return std::string();
  const std::wstring path =
      folder + L"\\" + std::to_wstring(MillisecondsSince1970(calls)) + MinidumpSuffix(kind);
  if (!WriteMinidump(path, exception, callback, calls)) return std::string();
  PruneOldFiles(folder, kMaxStoredMinidumps);
  return WideToUtf8(path);
}

bool WriteMinidump(const std::wstring& path, const MINIDUMP_EXCEPTION_INFORMATION* exception,
                   const MINIDUMP_CALLBACK_INFORMATION* callback,
                   const PlatformCalls& calls) noexcept {
  winutil::UniqueFileHandle file;
  try {
    file.reset(::CreateFileW(LongPathForm(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                             nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!file) return false;
  g_in_progress.store(file.get());
  // With no symbol session open, Wine's writer opens one itself that
  // enumerates every module and copies each function's unwind record into
  // the dump: 5-11 s and 800 KiB with the host's modules, where a session
  // that enumerates nothing gives 0.5 s and the same thread, module and
  // exception streams. On Windows the session changes nothing. A session
  // of ours already open is used as is; one a fault interrupted is ended
  // by the hooks first, so this opens one again.
  const SymbolSession session(/*invade_process=*/false);
  // The API takes non-const pointers but only reads through them.
  auto* exception_param = const_cast<MINIDUMP_EXCEPTION_INFORMATION*>(exception);
  auto* callback_param = const_cast<MINIDUMP_CALLBACK_INFORMATION*>(callback);
  const bool written =
      calls.minidump_writer(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(),
                            kMinidumpType, exception_param, nullptr, callback_param) != FALSE;
  g_in_progress.store(nullptr);
  // A dump the writer gave up on misleads every reader and takes the place
  // of a whole one among the kept.
  if (!written) {
    DeleteOnClose(file.get());
  } else if (callback != nullptr) {
    MatchThreadListSizeToCount(file.get());
  }
  return written;
}

void DiscardMinidumpInProgress() noexcept {
  if (HANDLE file = g_in_progress.load()) DeleteOnClose(file);
}

void CloseAbandonedMinidump() noexcept {
  if (HANDLE file = g_in_progress.exchange(nullptr)) {
    DeleteOnClose(file);
    ::CloseHandle(file);
  }
}

}  // namespace tessary_error_sdk
