// Installs the crash hooks as the host does, then faults as asked:
//   crash_probe.exe <fault> <store folder> [bound-ms]
// The store folder stands for the local application data folder. Before
// the fault the probe writes "<thread id> <fault time>" into
// <store>\fault.txt: the id of the thread that faults and the system time
// of the fault in milliseconds since 1970. A bound other than 0 replaces
// the watchdog's. "repaired" answers 0 when the process lives on, after
// writing into <store>\lived.txt how long it lived past the hook's start.
#include <windows.h>
#include <objbase.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <dbghelp.h>

#include <winutil/no_inline.h>

#include "crash_handlers.h"
#include "crash_store.h"
#include "crash_threads.h"
#include "minidump_file.h"
#include "platform_calls.h"
#include "stack_walker.h"
#include "test/fault_threads.h"
#include "test/pure_virtual_call.h"

// The C runtime's own heap, the one its malloc takes from.
extern "C" __declspec(dllimport) std::intptr_t __cdecl _get_heap_handle();

namespace {

using tessary_error_sdk::OnSystemThread;
using tessary_error_sdk::OnWorker;

std::wstring g_store;

HRESULT WINAPI StoreFolder(const GUID&, DWORD, HANDLE, PWSTR* path) {
  const std::size_t bytes = (g_store.size() + 1) * sizeof(wchar_t);
  *path = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
  std::memcpy(*path, g_store.c_str(), bytes);
  return S_OK;
}

std::uint64_t NowMilliseconds() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (ticks - 116444736000000000ULL) / 10000;
}

void RecordFault() {
  std::ofstream(std::filesystem::path(g_store) / L"fault.txt")
      << ::GetCurrentThreadId() << ' ' << NowMilliseconds();
}

volatile int g_after_call = 0;  // written after calls, so each caller keeps its frame

TESSARY_NOINLINE void NullWriteOnly() {
  volatile int* volatile address = nullptr;
  *address = 42;
  g_after_call = g_after_call + 1;
}

TESSARY_NOINLINE void NullWrite() {
  RecordFault();
  volatile int* volatile address = nullptr;
  *address = 42;
}

TESSARY_NOINLINE void DivideByZero() {
  RecordFault();
  volatile int dividend = 1;
  volatile int divisor = 0;
  volatile int quotient = dividend / divisor;
  (void)quotient;
}

TESSARY_NOINLINE void Abort() {
  RecordFault();
  std::abort();
}

TESSARY_NOINLINE void Terminate() {
  RecordFault();
  std::raise(SIGTERM);
}

TESSARY_NOINLINE void InvalidParameter() {
  RecordFault();
  tessary_error_sdk::InvalidParameterHandler(nullptr, nullptr, nullptr, 0, 0);
}

TESSARY_NOINLINE void PureCall() {
  RecordFault();
  tessary_error_sdk::MakePureVirtualCall();
}

// A call through a pointer to nowhere.
volatile std::uintptr_t g_wild_target = 0x10000;
TESSARY_NOINLINE void CallThroughBadPointer() {
  RecordFault();
  reinterpret_cast<void (*)()>(g_wild_target)();
  g_after_call = g_after_call + 1;
}

// A call into a page that holds data, not code.
TESSARY_NOINLINE void JumpIntoDataPage() {
  void* page = ::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  std::memset(page, 0xC3, 4096);  // would return at once, were it code
  RecordFault();
  reinterpret_cast<void (*)()>(page)();
  g_after_call = g_after_call + 1;
}

// Starts the caller's work on another thread while this one holds the
// loader lock for good: a library whose DllMain never returns.
void HoldLoaderLockElsewhere() {
  const std::wstring name = L"tessary_loader_lock_" + std::to_wstring(::GetCurrentProcessId());
  HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ::SetEnvironmentVariableW(L"TESSARY_LOADER_LOCK_EVENT", name.c_str());
  HANDLE loader = ::CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        ::LoadLibraryW(L"loader_lock_probe.dll");
        return 0;
      },
      nullptr, 0, nullptr);
  if (loader == nullptr || ::WaitForSingleObject(held, 60000) != WAIT_OBJECT_0) std::exit(90);
}

HANDLE ProcessHeap() { return ::GetProcessHeap(); }
HANDLE RuntimeHeap() { return reinterpret_cast<HANDLE>(_get_heap_handle()); }

// Another thread takes `heap`'s lock and keeps it, as one that crashed
// inside the allocator would.
void HoldHeapElsewhere(HANDLE (*heap)()) {
  static HANDLE (*s_heap)() = heap;
  HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE holder = ::CreateThread(
      nullptr, 0,
      [](void* event) -> DWORD {
        ::HeapLock(s_heap());
        ::SetEvent(static_cast<HANDLE>(event));
        ::Sleep(INFINITE);
        return 0;
      },
      held, 0, nullptr);
  if (holder == nullptr || ::WaitForSingleObject(held, 60000) != WAIT_OBJECT_0) std::exit(90);
}

// The signature of a crash inside the allocator on a corrupted heap: the
// faulting thread holds the heap's lock.
void FaultHoldingHeap(HANDLE (*heap)()) {
  RecordFault();
  ::HeapLock(heap());
  NullWriteOnly();
}

// A walk that faults once the symbol handler has started (Wine's parser of
// debug information does, on some modules).
BOOL WINAPI StartThenFault(HANDLE process, PCSTR search_path, BOOL invade) {
  ::SymInitialize(process, search_path, invade);
  NullWriteOnly();
  return TRUE;
}

void FaultingReportWriter(const std::string&, const std::string&, const std::string&, DWORD,
                          std::uint64_t) {
  volatile int* volatile address = nullptr;
  *address = 7;
}

BOOL WINAPI FaultingMinidumpWriter(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                   PMINIDUMP_EXCEPTION_INFORMATION,
                                   PMINIDUMP_USER_STREAM_INFORMATION,
                                   PMINIDUMP_CALLBACK_INFORMATION) {
  volatile int* volatile address = nullptr;
  return *address;
}

// A filter that was there before the hooks and repairs every fault.
LONG WINAPI RepairingFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_EXECUTION; }

// An access violation handed to the hooks' filter, which the filter before
// them repairs: the process goes on, and lives past the watchdog's bound.
int RepairedFault(DWORD bound) {
  RecordFault();
  const ULONGLONG start = ::GetTickCount64();
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  ::RtlCaptureContext(&context);
  EXCEPTION_POINTERS pointers = {&record, &context};
  if (tessary_error_sdk::UnhandledExceptionHandler(&pointers) != EXCEPTION_CONTINUE_EXECUTION) {
    return 91;
  }
  // Past the watchdog's deadline, which was set before the hook began; a
  // watchdog left armed ends the process before the record is written.
  const ULONGLONG end = start + bound + 1000;
  while (::GetTickCount64() < end) ::Sleep(end - ::GetTickCount64());
  std::ofstream(std::filesystem::path(g_store) / L"lived.txt") << ::GetTickCount64() - start;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string fault = argv[1];
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, nullptr, 0);
  g_store.resize(length > 0 ? length - 1 : 0);
  ::MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, g_store.data(), length);
  tessary_error_sdk::PlatformCalls calls;
  calls.known_folder_lookup = &StoreFolder;
  if (fault == "nested-report") calls.crash_report_writer = &FaultingReportWriter;
  if (fault == "nested-dump") calls.minidump_writer = &FaultingMinidumpWriter;
  if (fault == "faulting-walk") calls.symbol_handler_start = &StartThenFault;
  tessary_error_sdk::SetPlatformCallsForTesting(calls);
  if (argc > 3) tessary_error_sdk::SetCrashWatchdogBoundForTesting(std::atoi(argv[3]));
  if (fault == "repaired") ::SetUnhandledExceptionFilter(&RepairingFilter);
  tessary_error_sdk::InstallCrashHandlers();

  if (fault == "null-main" || fault == "nested-report" || fault == "nested-dump" ||
      fault == "faulting-walk") {
    NullWrite();
  }
  if (fault == "divzero-main") DivideByZero();
  if (fault == "abort-main") Abort();
  if (fault == "sigterm-main") Terminate();
  if (fault == "purecall-main") PureCall();
  if (fault == "invalid-parameter-main") InvalidParameter();
  if (fault == "null-thread") OnWorker(&NullWrite);
  if (fault == "abort-thread") OnWorker(&Abort);
  if (fault == "null-system-thread") OnSystemThread(&NullWrite);
  if (fault == "bad-pointer-system-thread") OnSystemThread(&CallThroughBadPointer);
  if (fault == "data-page-system-thread") OnSystemThread(&JumpIntoDataPage);
  if (fault == "bad-pointer-main") CallThroughBadPointer();
  if (fault == "loader-lock") {
    HoldLoaderLockElsewhere();
    NullWrite();
  }
  if (fault == "purecall-loader-lock") {
    HoldLoaderLockElsewhere();
    PureCall();
  }
  if (fault == "process-heap-held") FaultHoldingHeap(&ProcessHeap);
  if (fault == "runtime-heap-held") FaultHoldingHeap(&RuntimeHeap);
  if (fault == "process-heap-held-elsewhere") {
    RecordFault();
    HoldHeapElsewhere(&ProcessHeap);
    NullWriteOnly();
  }
  if (fault == "runtime-heap-held-elsewhere") {
    RecordFault();
    HoldHeapElsewhere(&RuntimeHeap);
    NullWriteOnly();
  }
  if (fault == "repaired") return RepairedFault(argc > 3 ? std::atoi(argv[3]) : 0);
  return 100;  // an unknown fault, or one that let the process go on
}
