#include "crash_child.h"

#include <shlobj.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <winutil/no_inline.h>

#include "crash_store.h"
#include "crash_handlers.h"
#include "crash_trigger.h"
#include "fault_threads.h"
#include "minidump_file.h"
#include "platform_calls.h"
#include "pure_virtual_call.h"
#include "crash_report.h"
#include "stack_walker.h"

namespace tessary_error_sdk {

namespace {

namespace fs = std::filesystem;

fs::path g_store;
std::atomic<int> g_previous_calls{0};

HRESULT WINAPI StoreFolder(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* path) {
  const std::wstring value = g_store.wstring();
  // Room for the terminator too: a path of 10 characters takes 22 bytes. The buffer comes from
  // CoTaskMemAlloc because callers of SHGetKnownFolderPath free it with CoTaskMemFree.
  const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
  *path = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
  std::memcpy(*path, value.c_str(), bytes);
  return S_OK;
}

BOOL WINAPI FailingMinidumpWriter(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                  PMINIDUMP_EXCEPTION_INFORMATION,
                                  PMINIDUMP_USER_STREAM_INFORMATION,
                                  PMINIDUMP_CALLBACK_INFORMATION) {
  return FALSE;
}

BOOL WINAPI FaultingMinidumpWriter(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                   PMINIDUMP_EXCEPTION_INFORMATION,
                                   PMINIDUMP_USER_STREAM_INFORMATION,
                                   PMINIDUMP_CALLBACK_INFORMATION) {
  ProvokeCrash("crash");
  return FALSE;
}

BOOL WINAPI FaultingSymbolStart(HANDLE, PCSTR, BOOL) {
  ProvokeCrash("crash");
  return FALSE;
}

void WINAPI ChildClock(LPFILETIME now) { *now = TicksFileTime(kCrashChildClock + kFileTimeTo1970); }

void FaultingReportWriter(const std::string&, const std::string&, const std::string&, DWORD,
                          std::uint64_t) {
  ProvokeCrash("crash");
}

LONG WINAPI RecordingPreviousFilter(EXCEPTION_POINTERS*) {
  const int calls = ++g_previous_calls;
  const bool existed = !ListStoredReports(GetCrashLogDirectory(PlatformCallsInForce())).empty();
  std::ofstream(PreviousFilterFile(g_store)) << calls << ' ' << (existed ? 1 : 0);
  return 7;  // a verdict of its own, to see it passed on
}

void RecordFaultingThread() {
  std::ofstream(FaultingThreadFile(g_store)) << ::GetCurrentThreadId();
}

// Never false; volatile, so the compiler cannot tell the recursion is endless.
volatile bool g_recurse = true;

// Not a tail call, so every level keeps its frame.
#if defined(__GNUC__)
TESSARY_NOINLINE
#endif
int Recurse(int depth) {
  // Volatile, so each level really spends these 512 bytes and the stack runs out quickly.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return g_recurse ? Recurse(depth + 1) + frame[0] : 0;
}

void NullWrite() {
  RecordFaultingThread();
  ProvokeCrash("crash");
}
void DivideByZero() {
  RecordFaultingThread();
  ProvokeCrash("divzero");
}
void Abort() {
  RecordFaultingThread();
  ProvokeCrash("abort");
}
void Overflow() {
  RecordFaultingThread();
  Recurse(0);
}

// Eight threads the system started (so each fault reaches the filter, not
// the runtime's signal actions), released at once onto the same fault.
// Their ids go into the faulting-thread file, one a line.
std::atomic<int> g_ready{0};

DWORD WINAPI FaultWhenAllReady(void*) {
  ++g_ready;
  while (g_ready.load() < 8) {
  }
  ProvokeCrash("crash");
  return 0;
}

void EightThreads() {
  HANDLE threads[8] = {};
  DWORD ids[8] = {};
  for (int i = 0; i < 8; ++i) {
    threads[i] = ::CreateThread(nullptr, 0, &FaultWhenAllReady, nullptr, CREATE_SUSPENDED, &ids[i]);
  }
  {
    std::ofstream out(FaultingThreadFile(g_store), std::ios::binary);
    for (const DWORD id : ids) out << id << '\n';
  }
  for (HANDLE thread : threads) ::ResumeThread(thread);
  ::WaitForMultipleObjects(8, threads, TRUE, INFINITE);
}

int DirectFilterCall(DWORD code) {
  EXCEPTION_RECORD record = {};
  // Two parameters as the system gives them for an access violation: 0 for a read, then the
  // address. With that code the report says "Read at 0x10".
  record.ExceptionCode = code;
  record.NumberParameters = 2;
  record.ExceptionInformation[0] = 0;
  record.ExceptionInformation[1] = 0x10;
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  ::RtlCaptureContext(&context);
  EXCEPTION_POINTERS pointers = {&record, &context};
  const LONG first = UnhandledExceptionHandler(&pointers);
  if (code != EXCEPTION_BREAKPOINT) return first;
  // A breakpoint lets the lock go: a second call answers the same.
  const LONG second = UnhandledExceptionHandler(&pointers);
  // No filter verdict is 99, so two differing answers show up in the exit code.
  return first == second ? first : 99;
}

}  // namespace

int RunCrashChild(const std::string& fault, const fs::path& store, const std::string& options) {
  g_store = store;
  PlatformCalls calls;
  calls.known_folder_lookup = &StoreFolder;
  const auto has = [&options](char option) { return options.find(option) != std::string::npos; };
  if (has('w')) calls.minidump_writer = &FailingMinidumpWriter;
  if (has('d')) calls.minidump_writer = &FaultingMinidumpWriter;
  if (has('s')) calls.symbol_handler_start = &FaultingSymbolStart;
  if (has('c')) calls.system_clock = &ChildClock;
  if (has('f')) calls.crash_report_writer = &FaultingReportWriter;
  SetPlatformCallsForTesting(calls);
  if (has('p')) ::SetUnhandledExceptionFilter(&RecordingPreviousFilter);
  if (has('n')) ::SetUnhandledExceptionFilter(nullptr);
  // The plug-in DLL, so a pure virtual call here is reported by it.
  if (has('l')) ::LoadLibraryW(L"tessary_error_sdk_plugin.dll");

  if (fault == "install-twice") {
    const LPTOP_LEVEL_EXCEPTION_FILTER before = ::SetUnhandledExceptionFilter(nullptr);
    ::SetUnhandledExceptionFilter(before);
    InstallCrashHandlers();
    InstallCrashHandlers();
    const bool ours = ::SetUnhandledExceptionFilter(nullptr) == &UnhandledExceptionHandler;
    return ours && PreviousUnhandledFilter == before ? 0 : 1;
  }
  InstallCrashHandlers();

  if (fault == "null-main") NullWrite();
  if (fault == "null-worker") OnWorker(&NullWrite);
  if (fault == "null-system-thread") OnSystemThread(&NullWrite);
  if (fault == "divzero-main") DivideByZero();
  if (fault == "divzero-worker") OnWorker(&DivideByZero);
  if (fault == "abort-main") Abort();
  if (fault == "abort-worker") OnWorker(&Abort);
  // Every fault names the thread it happens on, except the eight threads'.
  if (fault != "eight-threads") RecordFaultingThread();
  if (fault == "sigterm") std::raise(SIGTERM);
  if (fault == "overflow-main") Overflow();
  if (fault == "overflow-worker") OnWorker(&Overflow);
  if (fault == "eight-threads") EightThreads();
  if (fault == "purecall-handler") PureCallHandler();
  if (fault == "pure-virtual") MakePureVirtualCall();
  if (fault == "invalid-parameter-handler")
    InvalidParameterHandler(nullptr, nullptr, nullptr, 0, 0);
  if (fault == "invalid-parameter-runtime") {
    // What the runtime really does with an invalid parameter.
    char* destination = nullptr;
    return strcpy_s(destination, 1, "x");
  }
  if (fault == "breakpoint-direct") return DirectFilterCall(EXCEPTION_BREAKPOINT);
  if (fault == "av-direct") return DirectFilterCall(EXCEPTION_ACCESS_VIOLATION);
  return 100;  // an unknown fault, or one that let the process go on
}

}  // namespace tessary_error_sdk
