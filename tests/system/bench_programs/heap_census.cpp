// Counts what every heap of the process it is loaded into holds: bytes in
// blocks in use, bytes committed but free, and committed bytes in all. A
// process whose memory grows while its blocks in use stay the same holds
// freed memory in its heaps, not in its objects. Loaded from outside
// (load_into_process.exe); it writes its figures to heap_census-<pid>.txt
// beside itself and then refuses to load, so it does not stay (under Wine
// each count still leaves one block of about 72 KiB in use).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "winutil/get_function.h"

namespace {

struct HeapFigures {
  unsigned long long committed = 0;
  unsigned long long busy = 0;
  unsigned long long busy_blocks = 0;
  unsigned long long large_busy = 0;
  unsigned long long free = 0;
  unsigned long long free_blocks = 0;
  unsigned long long largest_free = 0;
};

// Blocks of this size or more count as large: a heap gives such blocks
// pages of their own, which go back to the system when the block is freed.
constexpr unsigned long long kLargeBlock = 512 * 1024;

HeapFigures Census(HANDLE heap) {
  HeapFigures figures;
  if (!::HeapLock(heap)) return figures;
  PROCESS_HEAP_ENTRY entry{};
  while (::HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_REGION) != 0) {
      figures.committed += entry.Region.dwCommittedSize;
    } else if ((entry.wFlags & PROCESS_HEAP_UNCOMMITTED_RANGE) != 0) {
      continue;
    } else if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
      figures.busy += entry.cbData;
      ++figures.busy_blocks;
      if (entry.cbData >= kLargeBlock) figures.large_busy += entry.cbData;
    } else {
      figures.free += entry.cbData;
      ++figures.free_blocks;
      if (entry.cbData > figures.largest_free) figures.largest_free = entry.cbData;
    }
  }
  ::HeapUnlock(heap);
  return figures;
}

// The process heap, the C runtime's, or another.
const char* HeapName(HANDLE heap) {
  if (heap == ::GetProcessHeap()) return "process";
  // The C runtime's own heap, which malloc and operator new draw on.
  using GetHeapHandle = intptr_t __cdecl();
  auto* get_heap_handle =
      winutil::GetFunction<GetHeapHandle>(::GetModuleHandleW(L"msvcrt.dll"), "_get_heap_handle");
  if (get_heap_handle != nullptr && reinterpret_cast<HANDLE>(get_heap_handle()) == heap) {
    return "crt";
  }
  return "other";
}

void WriteCensus(HMODULE self) {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  wchar_t* slash = std::wcsrchr(path, L'\\');
  if (slash == nullptr) return;
  const int room = static_cast<int>(MAX_PATH - (slash + 1 - path));
  if (std::swprintf(slash + 1, room, L"heap_census-%lu.txt", ::GetCurrentProcessId()) < 0) return;

  std::vector<HANDLE> heaps(64);
  DWORD count = ::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (count > heaps.size()) {
    heaps.resize(count);
    count = ::GetProcessHeaps(count, heaps.data());
  }
  FILE* out = _wfopen(path, L"w");
  if (out == nullptr) return;
  for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
    const HeapFigures f = Census(heaps[i]);
    std::fprintf(out,
                 "heap %s committed %llu busy %llu blocks %llu large %llu free %llu "
                 "free_blocks %llu largest_free %llu\n",
                 HeapName(heaps[i]), f.committed, f.busy, f.busy_blocks, f.large_busy, f.free,
                 f.free_blocks, f.largest_free);
  }
  std::fclose(out);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  WriteCensus(instance);
  // Counted; nothing of it stays in the process.
  return FALSE;
}
