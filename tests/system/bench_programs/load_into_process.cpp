// Loads a DLL into the running process of a given image name, on a thread
// of that process, and waits for the load to end: how a benchmark counts
// from inside a process it did not build for counting.
// Usage: load_into_process.exe IMAGE_NAME DLL_PATH; prints the process id.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

#include "winutil/unique_resource.h"

namespace {

DWORD FindProcess(const wchar_t* image_name) {
  winutil::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, image_name) == 0) return entry.th32ProcessID;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: load_into_process IMAGE_NAME DLL_PATH\n");
    return 2;
  }
  const DWORD pid = FindProcess(argv[1]);
  if (pid == 0) {
    std::fprintf(stderr, "no process %ls\n", argv[1]);
    return 1;
  }
  winutil::UniqueHandle process(::OpenProcess(
      PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
      FALSE, pid));
  if (!process) return 1;
  const SIZE_T bytes = (std::wcslen(argv[2]) + 1) * sizeof(wchar_t);
  void* remote_path =
      ::VirtualAllocEx(process.get(), nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote_path == nullptr) return 1;
  int result = 1;
  // kernel32 sits at the same address in every process of the session, so
  // LoadLibraryW's address here is its address there.
  auto* load = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
  if (::WriteProcessMemory(process.get(), remote_path, argv[2], bytes, nullptr) &&
      load != nullptr) {
    winutil::UniqueHandle thread(
        ::CreateRemoteThread(process.get(), nullptr, 0, load, remote_path, 0, nullptr));
    if (thread && ::WaitForSingleObject(thread.get(), 60000) == WAIT_OBJECT_0) {
      std::printf("%lu\n", pid);
      result = 0;
    }
  }
  ::VirtualFreeEx(process.get(), remote_path, 0, MEM_RELEASE);
  return result;
}
