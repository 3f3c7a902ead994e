#include "exception_keeper.h"

#include <atomic>
#include <csignal>
#include <cstdint>

namespace tessary_error_sdk {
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

}  // namespace tessary_error_sdk
