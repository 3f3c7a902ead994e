#include "crash_handlers.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdlib>

#include <winutil/unique_resource.h>

#include "c_runtime_hooks.h"
#include "crash_messages.h"
#include "crash_report.h"
#include "minidump_file.h"
#include "stack_walker.h"

namespace tessary_error_sdk {

std::mutex CrashHandlerMutex;
LPTOP_LEVEL_EXCEPTION_FILTER PreviousUnhandledFilter = nullptr;

namespace {

std::atomic<bool> g_installed{false};
CrashReportWriter g_report_writer = nullptr;

// The thread inside a hook (0: none), and the exit code its fault ends the
// process with, for a nested entry to end it the same way.
std::atomic<DWORD> g_reporting_thread{0};
std::atomic<UINT> g_exit_code{3};

// abort's own exit code, also what the runtime's default signal actions use.
constexpr UINT kAbortExitCode = 3;
// Room for the symbol handler, the walk and the minidump writer when the
// faulting thread has no stack left.
constexpr SIZE_T kOverflowHelperStack = 1 << 20;

constexpr int kHookedSignals[] = {SIGABRT, SIGSEGV, SIGFPE, SIGILL, SIGTERM};

[[noreturn]] void EndProcessNow() noexcept {
  ::TerminateProcess(::GetCurrentProcess(), g_exit_code.load());
  for (;;) ::Sleep(INFINITE);  // TerminateProcess of the own process does not return
}

// Where a fault inside the stack walk or the minidump goes back to. Wine's
// debug-help library faults on the debug information of some modules (the
// host's and this plug-in's among them); the report is then written with
// what could be had rather than lost. Only these two steps are guarded:
// they run the library's parsing code over this process's own modules.
#if defined(_MSC_VER)
std::jmp_buf g_walk_return;
#define TESSARY_WALK_SETJMP() setjmp(g_walk_return)
#define TESSARY_WALK_LONGJMP() std::longjmp(g_walk_return, 1)
#else
// GCC's own form: it restores the stack and frame without unwinding the
// dispatcher frames in between, which the runtime's longjmp would try.
void* g_walk_return[5];
#define TESSARY_WALK_SETJMP() __builtin_setjmp(g_walk_return)
#define TESSARY_WALK_LONGJMP() __builtin_longjmp(g_walk_return, 1)
#endif
std::atomic<bool> g_walk_guarded{false};
void* g_walk_frame_list = nullptr;

constexpr char kWalkFaultedText[] = "Stack trace capture faulted\n";

// A hook entered on the thread already inside one: back out of a faulting
// walk, else end the process at once.
[[noreturn]] void OnNestedEntry() noexcept {
  if (g_walk_guarded.exchange(false)) TESSARY_WALK_LONGJMP();
  EndProcessNow();
}

// The frame-based handler list Wine keeps in the thread block, restored
// after backing out of a walk over the frames it names.
#if defined(__GNUC__)
// GCC takes the header's read of the thread block at offset 0 for an
// out-of-bounds access.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
void** FrameHandlerList() noexcept {
  return reinterpret_cast<void**>(&reinterpret_cast<NT_TIB*>(::NtCurrentTeb())->ExceptionList);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Sets `target` to `capture`, or leaves it as it was when a fault inside the
// capture backs out. A macro, because the jump target must be the hook's
// own frame: the walk of the calling thread skips the hook's frame by count.
#define TESSARY_GUARDED_CAPTURE(target, capture) \
  do {                                           \
    g_walk_frame_list = *FrameHandlerList();     \
    if (TESSARY_WALK_SETJMP() == 0) {            \
      g_walk_guarded = true;                     \
      target = capture;                          \
    } else {                                     \
      *FrameHandlerList() = g_walk_frame_list;   \
    }                                            \
    g_walk_guarded = false;                      \
  } while (false)

// Takes the hooks' lock, or handles a nested entry when this thread holds it.
void EnterHook(UINT exit_code) noexcept {
  const DWORD self = ::GetCurrentThreadId();
  if (g_reporting_thread.load() == self) OnNestedEntry();
  CrashHandlerMutex.lock();
  g_reporting_thread.store(self);
  g_exit_code.store(exit_code);
}

void LeaveHook() noexcept {
  g_reporting_thread.store(0);
  CrashHandlerMutex.unlock();
}

// The minidump step, guarded as the walk is: a fault inside leaves no
// minidump path (the file may stay, partly written).
std::string WriteGuardedMinidump(MinidumpKind kind,
                                 const MINIDUMP_EXCEPTION_INFORMATION* exception) {
  std::string path;
  TESSARY_GUARDED_CAPTURE(path, StoreMinidumpFile(kind, exception));
  return path;
}

void WriteReport(const std::string& message, const std::string& stack,
                 const std::string& minidump_path, DWORD thread_id) {
  if (g_report_writer != nullptr) {
    g_report_writer(message, stack, minidump_path, thread_id);
  } else {
    WriteCrashReport(message, stack, minidump_path, thread_id);
  }
}

LONG HandleException(EXCEPTION_POINTERS* exception, DWORD thread_id) noexcept {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  EnterHook(code);
  if (code == EXCEPTION_BREAKPOINT) {
    // A debugger's or a previous filter's business: not a crash.
    const LONG verdict = PreviousUnhandledFilter != nullptr ? PreviousUnhandledFilter(exception)
                                                            : EXCEPTION_CONTINUE_SEARCH;
    LeaveHook();
    return verdict;
  }
  try {
    const std::string message = FormatExceptionMessage(*exception->ExceptionRecord);
    std::string stack = kWalkFaultedText;
    TESSARY_GUARDED_CAPTURE(stack, CaptureStackTraceFromContext(*exception->ContextRecord));
    MINIDUMP_EXCEPTION_INFORMATION information = {thread_id, exception, FALSE};
    const std::string minidump_path =
        WriteGuardedMinidump(MinidumpKind::kUnhandledException, &information);
    WriteReport(message, stack, minidump_path, thread_id);
  } catch (...) {
    // Out of memory, most likely: the process still ends as the fault says.
  }
  const LONG verdict = PreviousUnhandledFilter != nullptr ? PreviousUnhandledFilter(exception)
                                                          : EXCEPTION_EXECUTE_HANDLER;
  // Only a filter that repaired the fault lets the process go on. Otherwise
  // it ends with this fault, and the lock stays taken so that a thread
  // waiting to report cannot add a second report before the end.
  if (verdict == EXCEPTION_CONTINUE_EXECUTION) LeaveHook();
  return verdict;
}

struct OverflowWork {
  EXCEPTION_POINTERS* exception;
  DWORD thread_id;
  LONG verdict;
};

DWORD WINAPI HandleOverflowOnHelper(void* parameter) noexcept {
  auto* work = static_cast<OverflowWork*>(parameter);
  work->verdict = HandleException(work->exception, work->thread_id);
  // The faulting thread has no stack left to end the process with.
  if (work->verdict != EXCEPTION_CONTINUE_EXECUTION) EndProcessNow();
  return 0;
}

// A stack overflow reaches the filter with almost no stack left: the report
// is made on a thread started for it while the faulting thread waits, and
// still names the faulting thread.
LONG HandleOverflow(EXCEPTION_POINTERS* exception) noexcept {
  OverflowWork work = {exception, ::GetCurrentThreadId(), EXCEPTION_EXECUTE_HANDLER};
  winutil::UniqueHandle helper(::CreateThread(nullptr, kOverflowHelperStack,
                                              &HandleOverflowOnHelper, &work,
                                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!helper) return EXCEPTION_EXECUTE_HANDLER;
  ::WaitForSingleObject(helper.get(), INFINITE);
  return work.verdict;
}

// First of all handlers, for stack overflows only: under Wine the faulting
// thread is left with under 2 KiB of stack, which the frame-based handlers
// on the way to the top-level filter use up before it is reached.
LONG WINAPI StackOverflowHandler(EXCEPTION_POINTERS* exception) noexcept {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (g_reporting_thread.load() == ::GetCurrentThreadId()) OnNestedEntry();
  const LONG verdict = HandleOverflow(exception);
  return verdict == EXCEPTION_CONTINUE_EXECUTION ? verdict : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void InstallCrashHandlers() {
  if (g_installed.exchange(true)) return;
  PreviousUnhandledFilter = ::SetUnhandledExceptionFilter(&UnhandledExceptionHandler);
  ::AddVectoredExceptionHandler(1, &StackOverflowHandler);
  for (const int signal_number : kHookedSignals) std::signal(signal_number, &SignalHandler);
  SetRuntimePureCallHandler(&PureCallHandler);
  SetRuntimeInvalidParameterHandler(&InvalidParameterHandler);
  DisableAbortMessage();
}

LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS* exception) noexcept {
  // Checked before anything else touches the stack: a fault inside a hook,
  // and an overflowed stack, leave little room.
  if (g_reporting_thread.load() == ::GetCurrentThreadId()) OnNestedEntry();
  if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
    return HandleOverflow(exception);
  }
  return HandleException(exception, ::GetCurrentThreadId());
}

void __cdecl SignalHandler(int signal_number) noexcept {
  EnterHook(kAbortExitCode);
  try {
    const std::string message = FormatSignalMessage(signal_number);
    std::string stack = kWalkFaultedText;
    TESSARY_GUARDED_CAPTURE(stack, CaptureStackTrace());
    if (stack.empty()) stack = kSignalStackFallback;
    const std::string minidump_path = WriteGuardedMinidump(MinidumpKind::kSignal, nullptr);
    WriteReport(message, stack, minidump_path, ::GetCurrentThreadId());
  } catch (...) {
    // The default action below still ends the process.
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  LeaveHook();
}

void __cdecl PureCallHandler() noexcept {
  EnterHook(kAbortExitCode);
  try {
    std::string stack = kWalkFaultedText;
    TESSARY_GUARDED_CAPTURE(stack, CaptureStackTrace());
    if (stack.empty()) stack = kPureCallStackFallback;
    const std::string minidump_path = WriteGuardedMinidump(MinidumpKind::kPureCall, nullptr);
    WriteReport(kPureCallMessage, stack, minidump_path, ::GetCurrentThreadId());
  } catch (...) {
    // abort still ends the process.
  }
  std::abort();
}

void __cdecl InvalidParameterHandler(const wchar_t* expression, const wchar_t* function,
                                     const wchar_t* file, unsigned int line,
                                     std::uintptr_t) noexcept {
  EnterHook(kAbortExitCode);
  try {
    const std::string message = FormatInvalidParameterMessage(function, file, line);
    std::string walked = kWalkFaultedText;
    TESSARY_GUARDED_CAPTURE(walked, CaptureStackTrace());
    const std::string stack = InvalidParameterStack(walked, expression);
    const std::string minidump_path =
        WriteGuardedMinidump(MinidumpKind::kInvalidParameter, nullptr);
    WriteReport(message, stack, minidump_path, ::GetCurrentThreadId());
  } catch (...) {
    // abort still ends the process.
  }
  std::abort();
}

void SetCrashReportWriterForTesting(CrashReportWriter writer) { g_report_writer = writer; }

}  // namespace tessary_error_sdk
