#include "crash_handlers.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include <winutil/unique_resource.h>

#include "c_runtime_hooks.h"
#include "crash_store.h"
#include "crash_messages.h"
#include "crash_report.h"
#include "crash_threads.h"
#include "minidump_file.h"
#include "pending_report.h"
#include "platform_calls.h"
#include "stack_walker.h"
#include "walk_back_out.h"

namespace tessary_error_sdk {

// The kept faults.

namespace {

struct KeptFault {
  std::atomic<DWORD> thread{0};
  std::atomic<bool> full{false};
  EXCEPTION_RECORD record;
  CONTEXT context;
};

// Enough for every thread that meets a fault between a handled one and the
// next. A slot is its thread's alone from its claim until the thread takes
// its fault back; with every slot claimed a further thread keeps nothing
// (the signal hook then describes its own context), since taking over a
// slot another thread may be using would tear its record.
constexpr unsigned kSlots = 64;
KeptFault g_kept[kSlots];

KeptFault* SlotOf(DWORD thread, bool claim) noexcept {
  const unsigned start = (thread >> 2) % kSlots;  // ids are multiples of 4
  for (unsigned i = 0; i < kSlots; ++i) {
    KeptFault& slot = g_kept[(start + i) % kSlots];
    if (slot.thread.load() == thread) return &slot;
  }
  if (!claim) return nullptr;
  for (unsigned i = 0; i < kSlots; ++i) {
    KeptFault& slot = g_kept[(start + i) % kSlots];
    DWORD free_slot = 0;
    if (slot.thread.compare_exchange_strong(free_slot, thread)) return &slot;
  }
  return nullptr;
}

// Gives the calling thread's slot back for another thread to claim.
void Release(KeptFault* slot) noexcept {
  slot->full.store(false);
  slot->thread.store(0);
}

}  // namespace

int SignalForException(DWORD code) noexcept {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
      return SIGSEGV;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return SIGILL;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
      return SIGFPE;
    default:
      return 0;
  }
}

void KeepFault(const EXCEPTION_POINTERS& exception) noexcept {
  if (exception.ExceptionRecord == nullptr || exception.ContextRecord == nullptr) return;
  if (SignalForException(exception.ExceptionRecord->ExceptionCode) == 0) return;
  KeptFault* slot = SlotOf(::GetCurrentThreadId(), /*claim=*/true);
  if (slot == nullptr) return;  // every slot taken
  slot->full.store(false);
  slot->record = *exception.ExceptionRecord;
  slot->record.ExceptionRecord = nullptr;  // a chained record would not be copied with it
  slot->context = *exception.ContextRecord;
  slot->full.store(true);
}

bool TakeKeptFault(int signal_number, EXCEPTION_RECORD* record, CONTEXT* context) noexcept {
  KeptFault* slot = SlotOf(::GetCurrentThreadId(), /*claim=*/false);
  if (slot == nullptr) return false;
  if (!slot->full.exchange(false)) {
    Release(slot);
    return false;
  }
  if (SignalForException(slot->record.ExceptionCode) != signal_number) {
    Release(slot);
    return false;
  }
  // The dispatch runs below the faulting frame, and the signal hook inside
  // it: a live fault's stack pointer lies between the hook and the base.
  volatile char here = 0;
  const auto own = reinterpret_cast<std::uintptr_t>(&here);
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  ::GetCurrentThreadStackLimits(&low, &high);
  const std::uintptr_t fault_stack = slot->context.Rsp;
  if (fault_stack < own || fault_stack >= high) {
    Release(slot);
    return false;
  }
  *record = slot->record;
  *context = slot->context;
  Release(slot);
  return true;
}

// The hooks.

HookLock CrashHandlerMutex;
LPTOP_LEVEL_EXCEPTION_FILTER PreviousUnhandledFilter = nullptr;

namespace {

std::atomic<bool> g_installed{false};

// The platform calls every capture hands to its steps: those in force at
// install, so nothing a capture reads changes under it.
PlatformCalls g_calls;

// The thread inside a hook (0: none), and the exit code its fault ends the
// process with, for a nested entry to end it the same way.
std::atomic<DWORD> g_reporting_thread{0};
std::atomic<UINT> g_exit_code{3};

// abort's own exit code, also what the runtime's default signal actions use.
constexpr UINT kAbortExitCode = 3;

// The runtime's slot for a signal's exception, looked up at install.
ExceptionPointersSlot g_runtime_exception_slot = nullptr;

// The exception code that describes a hook's own context in its minidump,
// where no structured exception started the crash. abort, a pure call and
// SIGTERM end the process on the program's own request: the system's code
// for such an end is STATUS_FATAL_APP_EXIT, which is what the runtime's
// abort reports to the system where it hands the fault on, and what
// readers of dumps name. An invalid parameter has its own system code, the
// one the runtime's own handler reports.
constexpr DWORD kFatalAppExitCode = 0x40000015;      // STATUS_FATAL_APP_EXIT
constexpr DWORD kInvalidParameterCode = 0xC0000417;  // STATUS_INVALID_CRUNTIME_PARAMETER

constexpr int kHookedSignals[] = {SIGABRT, SIGSEGV, SIGFPE, SIGILL, SIGTERM};

// The capture under way, kept from the hook's first step in memory set
// aside at install, for the report written without it (pending_report.h):
// the hook's message, the walked stack if the walk finished (else the
// hook's fallback text), and the minidump's path only if the dump was
// complete. Each step of the capture keeps what it got as it finishes.
//
// One fault leaves one report: the usual report and that one share an id
// (the hook's start, until the usual writer takes its own); that one never
// replaces a report already stored, and the usual one replaces it.
enum CaptureState : int {
  kIdle,     // no capture begun
  kPending,  // begun, nothing stored yet
  kStored,   // the usual report is stored
  kWritten,  // the report without the capture is written (or being written)
};

// Written by the lock's holder, each part published by its flag before
// another thread (the watchdog) may read it.
struct CaptureRecord {
  std::atomic<int> state{kIdle};
  DWORD thread_id = 0;
  std::atomic<std::uint64_t> id{0};
  MessageText message;
  winutil::FixedText<256> fallback_stack;
  // A stack of 64 frames takes a few KiB; the room keeps whole lines of
  // the longest names besides.
  winutil::FixedText<64 * 1024> stack;
  std::atomic<bool> stack_set{false};
  winutil::FixedText<4096> minidump_path;
  std::atomic<bool> minidump_set{false};
};

CaptureRecord g_capture;

// Begins the record for the fault of `thread_id` with its one-line
// `message` and the stack text that stands for a walk that never finished;
// its id is the clock's reading for now. Allocates nothing and takes no lock.
void BeginCapture(DWORD thread_id, std::string_view message,
                  std::string_view fallback_stack) noexcept {
  g_capture.state.store(kIdle);
  g_capture.thread_id = thread_id;
  g_capture.id = MillisecondsSince1970(g_calls);
  g_capture.message.clear();
  g_capture.message.Append(message);
  g_capture.fallback_stack.clear();
  g_capture.fallback_stack.Append(fallback_stack);
  g_capture.stack_set.store(false);
  g_capture.minidump_set.store(false);
  g_capture.state.store(kPending);
}

// The walked stack, kept as the report would carry it.
const std::string& KeepStack(const std::string& stack) noexcept {
  if (g_capture.stack_set.load()) return stack;
  g_capture.stack.clear();
  g_capture.stack.Append(stack);
  // Cut to whole lines when it did not fit.
  if (g_capture.stack.size() < stack.size()) {
    const std::size_t last_line = g_capture.stack.view().rfind('\n');
    g_capture.stack.truncate(last_line == std::string_view::npos ? 0 : last_line + 1);
  }
  g_capture.stack_set.store(true);
  return stack;
}

// The UTF-8 path of a dump that is complete.
void KeepMinidumpPath(std::string_view path) noexcept {
  if (g_capture.minidump_set.load() || path.empty()) return;
  g_capture.minidump_path.clear();
  g_capture.minidump_path.Append(path);
  if (g_capture.minidump_path.size() == path.size()) g_capture.minidump_set.store(true);
}

// Writes the report of the capture as far as it got, unless it was stored
// or written already, or no capture has begun; a minidump not completed is
// discarded. Allocates nothing and takes no lock: the watchdog runs it at
// its bound.
void WriteReportWithoutCapture() noexcept {
  int pending = kPending;
  if (!g_capture.state.compare_exchange_strong(pending, kWritten)) return;
  const bool has_minidump = g_capture.minidump_set.load();
  if (!has_minidump) DiscardMinidumpInProgress();
  WritePendingReport(PendingReportFields{
      g_capture.thread_id, g_capture.id.load(), g_capture.message.view(),
      g_capture.stack_set.load() ? g_capture.stack.view() : g_capture.fallback_stack.view(),
      has_minidump ? g_capture.minidump_path.view() : std::string_view()});
}

[[noreturn]] void EndProcessNow() noexcept {
  ::TerminateProcess(::GetCurrentProcess(), g_exit_code.load());
  for (;;) ::Sleep(INFINITE);  // TerminateProcess of the own process does not return
}

constexpr char kWalkFaultedText[] = "Stack trace capture faulted\n";

// A hook entered on the thread already inside one: back out of a faulting
// walk, else end the process at once, with the capture's report as far as
// it got (a fault in the report writer, or the abort that ends a hook after
// its report, which leaves nothing more to write).
[[noreturn]] void OnNestedEntry() noexcept {
  BackOutOfGuardedStep();
  WriteReportWithoutCapture();
  EndProcessNow();
}

// Whether `thread` is inside a hook: the one holding the lock, or the worker
// running a piece of its capture (the worker runs nothing else).
bool InsideHook(DWORD thread) noexcept {
  return g_reporting_thread.load() == thread || OnCrashWorker();
}

// Sets `target` to what `capture()` answers, or leaves it as it was when a
// fault inside the capture backs out; then ends what the abandoned step
// held (a symbol session, a minidump file).
template <typename Capture>
void GuardedCapture(std::string& target, Capture capture) noexcept {
  auto step = [&target, &capture] { target = capture(); };
  if (!RunGuarded(step)) {
    SymbolSession::EndAbandoned();
    CloseAbandonedMinidump();
  }
}

// A hook's own return address, in the routine that called it: where the
// stack a hook walks itself begins to be the crash's.
#if defined(_MSC_VER)
#define TESSARY_HOOK_RETURN_ADDRESS() _ReturnAddress()
#else
#define TESSARY_HOOK_RETURN_ADDRESS() __builtin_return_address(0)
#endif

// Handles a nested entry when this thread is inside a hook, else arms the
// watchdog, which from then on bounds the process's remaining life, and
// takes the hooks' lock. Nothing before the arming can wait: a lock the
// crash left taken must not keep the watchdog unarmed.
void EnterHook(UINT exit_code) noexcept {
  const DWORD self = ::GetCurrentThreadId();
  if (InsideHook(self)) OnNestedEntry();
  ArmCrashWatchdog(exit_code);
  CrashHandlerMutex.lock();
  g_reporting_thread.store(self);
  g_exit_code.store(exit_code);
}

// For a hook that lets the process go on.
void LeaveHook() noexcept {
  g_capture.state.store(kIdle);  // nothing pending until the next capture
  DisarmCrashWatchdog();
  g_reporting_thread.store(0);
  CrashHandlerMutex.unlock();
}

// The capture's report as it stands before anything can wait, for a fault
// with a context: the frame it stands at stands in for the stack, taken
// from the context alone (the module lookup would wait for the loader lock).
void BeginReportAtContext(DWORD thread_id, std::string_view message,
                          const CONTEXT& context) noexcept {
  winutil::FixedText<32> frame;
  frame.Append("#0 0x").AppendNumber(static_cast<std::uint64_t>(context.Rip), 16).Append('\n');
  BeginCapture(thread_id, message, frame.view());
}

// Leaves the crash road's own threads out of the dump: the worker writing
// it would show as a second thread at the fault, and the watchdog waits at
// the same instruction as the faulting thread, whose windows then overlap.
BOOL CALLBACK LeaveOutCrashThreads(void*, const PMINIDUMP_CALLBACK_INPUT input,
                                   PMINIDUMP_CALLBACK_OUTPUT) noexcept {
  if (input == nullptr) return TRUE;
  switch (input->CallbackType) {
    case IncludeThreadCallback:
      return IsCrashThread(input->IncludeThread.ThreadId) ? FALSE : TRUE;
    case ThreadCallback:  // Wine's writer asks only this
      return IsCrashThread(input->Thread.ThreadId) ? FALSE : TRUE;
    default:
      return TRUE;
  }
}

const MINIDUMP_CALLBACK_INFORMATION kLeaveOutCrashThreads = {&LeaveOutCrashThreads, nullptr};

struct MinidumpJob {
  const std::wstring* folder;
  MinidumpKind kind;
  const MINIDUMP_EXCEPTION_INFORMATION* exception;
  std::string path;
};

// The minidump step, on the worker, guarded as the walk is: a fault inside
// leaves no minidump path and no file.
void WriteMinidumpJob(void* argument) noexcept {
  auto* job = static_cast<MinidumpJob*>(argument);
  GuardedCapture(job->path, [job]() noexcept {
    try {
      return StoreMinidumpFile(*job->folder, job->kind, job->exception, &kLeaveOutCrashThreads,
                               g_calls);
    } catch (...) {
      return std::string();
    }
  });
}

// Written by the worker while this thread waits, so the dump holds the
// faulting thread's stack as `exception`'s context describes it.
std::string WriteGuardedMinidump(const CrashStore& store, MinidumpKind kind,
                                 const MINIDUMP_EXCEPTION_INFORMATION* exception) {
  MinidumpJob job{&store.minidump_folder, kind, exception, std::string()};
  RunOnCrashWorker(&WriteMinidumpJob, &job);
  KeepMinidumpPath(job.path);
  return std::move(job.path);
}

// A crash's exception as the minidump gets it: a structured exception's own
// record and context, or a hook's own context described by a record of ours.
struct CrashException {
  EXCEPTION_RECORD record;
  CONTEXT context;
};

// Describes the context captured just before in the frame of the hook whose
// return address is `hook_return` with `code`. The context is moved to the
// frame the report's stack starts with, so the dump and the report begin at
// the same frame (the frames in between stay live while the worker writes
// the dump).
void DescribeOwnContext(CrashException* crash, const void* hook_return, DWORD code,
                        ULONG_PTR detail) noexcept {
  UnwindAbove(&crash->context, hook_return);
  crash->record = EXCEPTION_RECORD{};
  crash->record.ExceptionCode = code;
  crash->record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  crash->record.ExceptionAddress = reinterpret_cast<void*>(crash->context.Rip);
  crash->record.NumberParameters = 1;
  crash->record.ExceptionInformation[0] = detail;
}

// The stack of a hook that no structured exception started: its own
// context, described by `code` for the dump, and the walk from the frame
// above the hook whose return address is `hook_return`.
std::string CaptureOwnStack(CrashException* crash, const void* hook_return, DWORD code,
                            ULONG_PTR detail) noexcept {
  ::RtlCaptureContext(&crash->context);
  DescribeOwnContext(crash, hook_return, code, detail);
  std::string stack;
  try {
    stack = kWalkFaultedText;
  } catch (...) {
    return stack;  // out of memory: no walk either
  }
  GuardedCapture(stack, [hook_return] { return CaptureStackTraceAbove(hook_return, g_calls); });
  return stack;
}

// The minidump of the calling thread's crash, with `crash` as its exception.
std::string WriteCrashMinidump(const CrashStore& store, MinidumpKind kind, CrashException* crash) {
  EXCEPTION_POINTERS pointers = {&crash->record, &crash->context};
  MINIDUMP_EXCEPTION_INFORMATION information = {::GetCurrentThreadId(), &pointers, FALSE};
  return WriteGuardedMinidump(store, kind, &information);
}

// The hardware fault a signal handler runs for: the runtime's record if it
// kept one, else our own copy. False for a signal raised by hand.
bool FindSignalFault(int signal_number, CrashException* crash) noexcept {
  if (g_runtime_exception_slot != nullptr) {
    void** slot = g_runtime_exception_slot();
    const auto* runtime = slot != nullptr ? static_cast<EXCEPTION_POINTERS*>(*slot) : nullptr;
    if (runtime != nullptr && runtime->ExceptionRecord != nullptr &&
        runtime->ContextRecord != nullptr &&
        SignalForException(runtime->ExceptionRecord->ExceptionCode) == signal_number) {
      crash->record = *runtime->ExceptionRecord;
      crash->record.ExceptionRecord = nullptr;
      crash->context = *runtime->ContextRecord;
      return true;
    }
  }
  return TakeKeptFault(signal_number, &crash->record, &crash->context);
}

void WriteReport(const CrashStore& store, const std::string& message, const std::string& stack,
                 const std::string& minidump_path, DWORD thread_id) {
  // The report's id is the clock's reading now; the capture's record takes
  // it too, so whichever is stored last replaces the other.
  const std::uint64_t id = MillisecondsSince1970(g_calls);
  g_capture.id.store(id);
  if (g_calls.crash_report_writer != nullptr) {
    g_calls.crash_report_writer(message, stack, minidump_path, thread_id, id);
  } else {
    WriteCrashReport(store.report_folder, message, stack, minidump_path, thread_id, id, g_calls);
  }
  int pending = kPending;
  g_capture.state.compare_exchange_strong(pending, kStored);
}

// The hooks keep their own try blocks rather than winutil::Guarded: they
// stay silent where the guard writes a line, since a dying process's
// standard error may be locked by the faulting thread. What escapes is out of memory, most likely;
// the process then still ends as its fault says.

// The capture of a structured exception; the caller holds the lock and
// leaves it only when the answered verdict lets the process go on.
LONG CaptureException(EXCEPTION_POINTERS* exception, DWORD thread_id) noexcept {
  MessageText early_message;
  AppendExceptionMessage(early_message, *exception->ExceptionRecord);
  BeginReportAtContext(thread_id, early_message.view(), *exception->ContextRecord);
  try {
    const CrashStore store = ResolveCrashStore(g_calls);
    const std::string message(early_message.view());
    std::string stack = kWalkFaultedText;
    GuardedCapture(stack, [exception] {
      return CaptureStackTraceFromContext(*exception->ContextRecord, g_calls);
    });
    KeepStack(stack);
    MINIDUMP_EXCEPTION_INFORMATION information = {thread_id, exception, FALSE};
    const std::string minidump_path =
        WriteGuardedMinidump(store, MinidumpKind::kUnhandledException, &information);
    WriteReport(store, message, stack, minidump_path, thread_id);
  } catch (...) {
    // Out of memory, most likely: the process still ends as the fault says.
  }
  return PreviousUnhandledFilter != nullptr ? PreviousUnhandledFilter(exception)
                                            : EXCEPTION_EXECUTE_HANDLER;
}

LONG HandleException(EXCEPTION_POINTERS* exception) noexcept {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  EnterHook(code);
  if (code == EXCEPTION_BREAKPOINT) {
    // A debugger's or a previous filter's business: not a crash.
    const LONG verdict = PreviousUnhandledFilter != nullptr ? PreviousUnhandledFilter(exception)
                                                            : EXCEPTION_CONTINUE_SEARCH;
    LeaveHook();
    return verdict;
  }
  const LONG verdict = CaptureException(exception, ::GetCurrentThreadId());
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

void CaptureOverflowOnWorker(void* parameter) noexcept {
  auto* work = static_cast<OverflowWork*>(parameter);
  work->verdict = CaptureException(work->exception, work->thread_id);
  // The faulting thread has no stack left to end the process with.
  if (work->verdict != EXCEPTION_CONTINUE_EXECUTION) EndProcessNow();
}

// A stack overflow reaches the hooks with almost no stack left: the worker
// makes the report while the faulting thread waits, and names the faulting
// thread. The lock is taken and left here, on the faulting thread.
LONG HandleOverflow(EXCEPTION_POINTERS* exception) noexcept {
  EnterHook(EXCEPTION_STACK_OVERFLOW);
  OverflowWork work = {exception, ::GetCurrentThreadId(), EXCEPTION_EXECUTE_HANDLER};
  RunOnCrashWorker(&CaptureOverflowOnWorker, &work);
  if (work.verdict == EXCEPTION_CONTINUE_EXECUTION) LeaveHook();
  return work.verdict;
}

// First of all handlers. It keeps each hardware fault for the signal hook
// and always lets the search go on. It takes stack overflows itself: under
// Wine the faulting thread is left with under 2 KiB of stack, which the
// frame-based handlers on the way to the top-level filter use up before it
// is reached.
LONG WINAPI FirstChanceHandler(EXCEPTION_POINTERS* exception) noexcept {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
    KeepFault(*exception);
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (InsideHook(::GetCurrentThreadId())) OnNestedEntry();
  const LONG verdict = HandleOverflow(exception);
  return verdict == EXCEPTION_CONTINUE_EXECUTION ? verdict : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void InstallCrashHandlers() {
  if (g_installed.exchange(true)) return;
  g_calls = PlatformCallsInForce();
  // Both threads first: once a hook runs, no new thread may start. And
  // what a report written without the capture needs, looked up now.
  StartCrashThreads(&WriteReportWithoutCapture);
  PreparePendingReport(CrashLogDirectoryPath(g_calls), g_calls);
  g_runtime_exception_slot = FindRuntimeExceptionPointersSlot();
  PreviousUnhandledFilter = ::SetUnhandledExceptionFilter(&UnhandledExceptionHandler);
  ::AddVectoredExceptionHandler(1, &FirstChanceHandler);
  for (const int signal_number : kHookedSignals) std::signal(signal_number, &SignalHandler);
  SetRuntimePureCallHandler(&PureCallHandler);
  SetRuntimeInvalidParameterHandler(&InvalidParameterHandler);
  DisableAbortMessage();
}

LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS* exception) noexcept {
  // Checked before anything else touches the stack: a fault inside a hook,
  // and an overflowed stack, leave little room.
  if (InsideHook(::GetCurrentThreadId())) OnNestedEntry();
  if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
    return HandleOverflow(exception);
  }
  return HandleException(exception);
}

void __cdecl SignalHandler(int signal_number) noexcept {
  const void* const hook_return = TESSARY_HOOK_RETURN_ADDRESS();
  EnterHook(kAbortExitCode);
  MessageText early_message;
  AppendSignalMessage(early_message, signal_number);
  CrashException crash;
  const bool hardware_fault = FindSignalFault(signal_number, &crash);
  if (hardware_fault) {
    BeginReportAtContext(::GetCurrentThreadId(), early_message.view(), crash.context);
  } else {
    BeginCapture(::GetCurrentThreadId(), early_message.view(), kSignalStackFallback);
  }
  try {
    const CrashStore store = ResolveCrashStore(g_calls);
    const std::string message(early_message.view());
    std::string stack = kWalkFaultedText;
    if (hardware_fault) {
      // The fault's own context: the stack starts at the faulting frame,
      // not in the runtime's dispatcher.
      GuardedCapture(stack,
                     [&crash] { return CaptureStackTraceFromContext(crash.context, g_calls); });
    } else {
      stack = CaptureOwnStack(&crash, hook_return, kFatalAppExitCode,
                              static_cast<ULONG_PTR>(signal_number));
    }
    if (stack.empty()) stack = kSignalStackFallback;
    KeepStack(stack);
    const std::string minidump_path = WriteCrashMinidump(store, MinidumpKind::kSignal, &crash);
    WriteReport(store, message, stack, minidump_path, ::GetCurrentThreadId());
  } catch (...) {
    // The default action below still ends the process.
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  LeaveHook();
}

void __cdecl PureCallHandler() noexcept {
  const void* const hook_return = TESSARY_HOOK_RETURN_ADDRESS();
  EnterHook(kAbortExitCode);
  BeginCapture(::GetCurrentThreadId(), kPureCallMessage, kPureCallStackFallback);
  try {
    const CrashStore store = ResolveCrashStore(g_calls);
    CrashException crash;
    std::string stack = CaptureOwnStack(&crash, hook_return, kFatalAppExitCode, 0);
    if (stack.empty()) stack = kPureCallStackFallback;
    KeepStack(stack);
    const std::string minidump_path = WriteCrashMinidump(store, MinidumpKind::kPureCall, &crash);
    WriteReport(store, kPureCallMessage, stack, minidump_path, ::GetCurrentThreadId());
  } catch (...) {
    // abort still ends the process.
  }
  std::abort();
}

void __cdecl InvalidParameterHandler(const wchar_t* expression, const wchar_t* function,
                                     const wchar_t* file, unsigned int line,
                                     std::uintptr_t) noexcept {
  const void* const hook_return = TESSARY_HOOK_RETURN_ADDRESS();
  EnterHook(kAbortExitCode);
  MessageText early_message;
  AppendInvalidParameterMessage(early_message, function, file, line);
  MessageText fallback;
  if (expression != nullptr) {
    fallback.AppendUtf16(expression);
  } else {
    fallback.Append(kInvalidParameterStackFallback);
  }
  BeginCapture(::GetCurrentThreadId(), early_message.view(), fallback.view());
  try {
    const CrashStore store = ResolveCrashStore(g_calls);
    const std::string message(early_message.view());
    CrashException crash;
    const std::string walked = CaptureOwnStack(&crash, hook_return, kInvalidParameterCode, 0);
    const std::string stack = InvalidParameterStack(walked, expression);
    KeepStack(stack);
    const std::string minidump_path =
        WriteCrashMinidump(store, MinidumpKind::kInvalidParameter, &crash);
    WriteReport(store, message, stack, minidump_path, ::GetCurrentThreadId());
  } catch (...) {
    // abort still ends the process.
  }
  std::abort();
}

}  // namespace tessary_error_sdk
