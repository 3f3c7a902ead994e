#include "walk_back_out.h"

#include <atomic>

#include <winutil/no_inline.h>

namespace tessary_error_sdk {
namespace {

struct GuardedStep {
  // The guarded frame's registers, where a fault inside comes back to.
  CONTEXT resume;
  // Set just before the jump back, so the guarded frame, resumed where it
  // took its context, tells the return from the first pass. Not a local:
  // the frame's registers come back as they were when the context was taken.
  std::atomic<bool> backed_out{false};
  // The thread whose step is guarded (0: none): a hook entered on another
  // thread must not jump into this one's frames.
  std::atomic<DWORD> thread{0};
  // The frame-based handler list Wine keeps in the thread block, put back
  // after backing out over the frames it names.
  void* frame_handlers = nullptr;
};

GuardedStep g_step;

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

}  // namespace

// Not inlined: the context must be taken in a frame of its own that stays
// live while the step runs.
TESSARY_NOINLINE bool RunGuardedStep(void (*step)(void*), void* argument) noexcept {
  g_step.frame_handlers = *FrameHandlerList();
  g_step.backed_out.store(false);
  ::RtlCaptureContext(&g_step.resume);
  const bool completed = !g_step.backed_out.load();
  if (completed) {
    g_step.thread.store(::GetCurrentThreadId());
    step(argument);
  } else {
    *FrameHandlerList() = g_step.frame_handlers;
  }
  g_step.thread.store(0);
  return completed;
}

void BackOutOfGuardedStep() noexcept {
  DWORD guarded = ::GetCurrentThreadId();
  if (!g_step.thread.compare_exchange_strong(guarded, 0)) return;
  g_step.backed_out.store(true);
  ::RtlRestoreContext(&g_step.resume, nullptr);
}

}  // namespace tessary_error_sdk
