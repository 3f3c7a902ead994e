#include "stack_walker.h"

#include <dbghelp.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include <winutil/fixed_text.h>

namespace tessary_error_sdk {

namespace {

std::atomic<bool> g_session_open{false};

}  // namespace

SymbolSession::SymbolSession(bool invade_process, decltype(&::SymInitialize) start) noexcept {
  if (g_session_open.exchange(true)) {
    open_ = true;  // an outer holder's; it ends it
    return;
  }
  if (start(::GetCurrentProcess(), nullptr, invade_process ? TRUE : FALSE)) {
    open_ = owns_ = true;
  } else {
    g_session_open = false;
  }
}

SymbolSession::~SymbolSession() {
  if (!owns_) return;
  ::SymCleanup(::GetCurrentProcess());
  g_session_open = false;
}

bool SymbolSession::AnyOpen() noexcept { return g_session_open; }

void SymbolSession::EndAbandoned() noexcept {
  // A start that faulted part-way may have left state behind too; ending a
  // session that never began is refused harmlessly.
  if (g_session_open.exchange(false)) ::SymCleanup(::GetCurrentProcess());
}

namespace {

constexpr DWORD kSymbolOptions = SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES;
constexpr DWORD kModuleFromAddressFlags =
    GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
constexpr ULONG kMaxSymbolNameLength = 2000;

// A bound on the frames a walk visits, skipped ones included, so a stack
// that loops still ends.
constexpr int kMaxWalkSteps = 256;

void AppendFrameLine(std::string& out, HANDLE process, int index, DWORD64 address) {
  out += '#';
  winutil::AppendNumber(out, index, 10);
  out += " 0x";
  winutil::AppendNumber(out, address, 16);

  HMODULE module = nullptr;
  char module_path[MAX_PATH] = {};
  if (::GetModuleHandleExW(kModuleFromAddressFlags,
                           reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(address)),
                           &module) &&
      ::GetModuleFileNameA(module, module_path, MAX_PATH) != 0) {
    out += ' ';
    out += PathLeafName(module_path);
  }

  // SYMBOL_INFO ends in a one-character name; the name continues past it.
  alignas(SYMBOL_INFO) char symbol_storage[sizeof(SYMBOL_INFO) + kMaxSymbolNameLength] = {};
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbol_storage);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = kMaxSymbolNameLength;
  DWORD64 symbol_displacement = 0;
  if (::SymFromAddr(process, address, &symbol_displacement, symbol)) {
    out += ' ';
    out.append(symbol->Name, strnlen(symbol->Name, symbol->MaxNameLen));
    if (symbol_displacement != 0) {
      out += "+0x";
      winutil::AppendNumber(out, symbol_displacement, 16);
    }
  }

  IMAGEHLP_LINE64 line = {};
  line.SizeOfStruct = sizeof(line);
  DWORD line_displacement = 0;
  if (::SymGetLineFromAddr64(process, address, &line_displacement, &line)) {
    out += " (";
    if (line.FileName != nullptr) out += PathLeafName(line.FileName);
    out += ':';
    winutil::AppendNumber(out, line.LineNumber, 10);
    out += ')';
  }
  out += '\n';
}

void StartFrame(STACKFRAME64* frame, const CONTEXT& context) {
  *frame = STACKFRAME64{};
  frame->AddrPC.Offset = context.Rip;
  frame->AddrPC.Mode = AddrModeFlat;
  frame->AddrFrame.Offset = context.Rbp;
  frame->AddrFrame.Mode = AddrModeFlat;
  frame->AddrStack.Offset = context.Rsp;
  frame->AddrStack.Mode = AddrModeFlat;
}

// Sets the walk to go on from the return address at `stack_pointer`, as
// if the function at `pc` had returned at once. False when there is none.
bool ResumeAtReturnAddress(HANDLE process, DWORD64 pc, DWORD64 stack_pointer, STACKFRAME64* frame,
                           CONTEXT* context) {
  DWORD64 return_address = 0;
  SIZE_T read = 0;
  // Read through the system, which answers a failure for an unreadable
  // stack pointer instead of faulting.
  if (!::ReadProcessMemory(process, reinterpret_cast<const void*>(stack_pointer), &return_address,
                           sizeof(return_address), &read) ||
      read != sizeof(return_address) || return_address == 0 || return_address == pc) {
    return false;
  }
  context->Rip = return_address;
  context->Rsp = stack_pointer + sizeof(return_address);
  StartFrame(frame, *context);
  return true;
}

// Walks from `context` (modified as the walk goes), printing at most
// kMaxStackFrames frames: from the first, or when `skip_through` is not 0,
// from the one after the frame at that instruction address (a frame that
// never comes leaves nothing printed). When memory runs out, answers the
// whole lines printed so far.
std::string Walk(CONTEXT& context, DWORD64 skip_through, const PlatformCalls& calls) noexcept {
  HANDLE process = ::GetCurrentProcess();
  ::SymSetOptions(kSymbolOptions);
  // Ends the session on every way out; a start that failed leaves nothing to
  // end, and a session found open is its opener's to end.
  const SymbolSession session(/*invade_process=*/true, calls.symbol_handler_start);
  // The failure text needs memory of its own; without any, it is empty.
  if (!session.is_open()) {
    try {
      return kSymbolHandlerFailureText;
    } catch (const std::bad_alloc&) {
      return std::string();
    }
  }

  STACKFRAME64 frame;
  StartFrame(&frame, context);
  // Where the walk began, for a first step that fails.
  const DWORD64 start_pc = context.Rip;
  const DWORD64 start_sp = context.Rsp;

  std::string text;
  HANDLE thread = ::GetCurrentThread();
  bool skipping = skip_through != 0;
  int printed = 0;
  for (int step = 0; step < kMaxWalkSteps && printed < kMaxStackFrames; ++step) {
    const bool walked =
        ::StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, &context, nullptr,
                      ::SymFunctionTableAccess64, ::SymGetModuleBase64, nullptr) != FALSE;
    DWORD64 pc = walked ? frame.AddrPC.Offset : 0;
    if (pc == 0) {
      // An instruction pointer outside every module (a call through a wild
      // pointer, a jump into data) has no unwind data to step by. It has
      // just been called into, so the caller's return address is at the
      // stack pointer: print the frame at the pointer and walk on from
      // the caller.
      if (step != 0 || !ResumeAtReturnAddress(process, start_pc, start_sp, &frame, &context)) {
        break;
      }
      pc = start_pc;
    }
    if (skipping) {
      skipping = pc != skip_through;
      continue;
    }
    const std::size_t whole_lines = text.size();
    try {
      AppendFrameLine(text, process, printed, pc);
      ++printed;
    } catch (const std::bad_alloc&) {
      text.resize(whole_lines);  // shrinking needs no memory
      break;
    }
  }
  return text;
}

}  // namespace

std::string CaptureStackTraceAbove(const void* return_address,
                                   const PlatformCalls& calls) noexcept {
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  ::RtlCaptureContext(&context);
  return Walk(context, reinterpret_cast<std::uintptr_t>(return_address), calls);
}

std::string CaptureStackTraceFromContext(const CONTEXT& context,
                                         const PlatformCalls& calls) noexcept {
  CONTEXT copy = context;
  return Walk(copy, 0, calls);
}

bool UnwindAbove(CONTEXT* context, const void* return_address) noexcept {
  CONTEXT walked = *context;
  const auto through = reinterpret_cast<std::uintptr_t>(return_address);
  bool passed = false;
  for (int frame = 0; frame < kMaxWalkSteps && !passed; ++frame) {
    passed = walked.Rip == through;
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(walked.Rip, &image_base, nullptr);
    if (function != nullptr) {
      void* handler_data = nullptr;
      DWORD64 establisher_frame = 0;
      ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, walked.Rip, function, &walked,
                         &handler_data, &establisher_frame, nullptr);
    } else {
      // A leaf function: its return address is at the stack pointer.
      walked.Rip = *reinterpret_cast<const DWORD64*>(walked.Rsp);
      walked.Rsp += sizeof(DWORD64);
    }
    if (walked.Rip == 0) return false;
  }
  if (!passed) return false;
  *context = walked;
  return true;
}

std::string_view PathLeafName(std::string_view path) noexcept {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace tessary_error_sdk
