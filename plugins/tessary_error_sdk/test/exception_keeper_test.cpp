#include "crash_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace tessary_error_sdk {
namespace {

TEST(ExceptionKeeperTest, SignalsAreTheRuntimesForEachCode) {
  struct Row {
    DWORD code;
    int signal_number;
  };
  const Row rows[] = {
      {EXCEPTION_ACCESS_VIOLATION, SIGSEGV},
      {EXCEPTION_IN_PAGE_ERROR, SIGSEGV},
      {EXCEPTION_ILLEGAL_INSTRUCTION, SIGILL},
      {EXCEPTION_PRIV_INSTRUCTION, SIGILL},
      {EXCEPTION_INT_DIVIDE_BY_ZERO, SIGFPE},
      {EXCEPTION_INT_OVERFLOW, SIGFPE},
      {EXCEPTION_FLT_DIVIDE_BY_ZERO, SIGFPE},
      {EXCEPTION_FLT_INVALID_OPERATION, SIGFPE},
      {EXCEPTION_BREAKPOINT, 0},
      {EXCEPTION_STACK_OVERFLOW, 0},
      {0xE06D7363, 0},
      {EXCEPTION_GUARD_PAGE, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SignalForException(row.code), row.signal_number) << std::hex << row.code;
  }
}

// A fault as the system reports it, its context captured in the caller's
// frame, so its stack pointer lies above TakeKeptFault's as in a dispatch.
struct Fault {
  EXCEPTION_RECORD record = {};
  CONTEXT context = {};
  EXCEPTION_POINTERS pointers = {&record, &context};
  explicit Fault(DWORD code) {
    record.ExceptionCode = code;
    record.NumberParameters = 2;
    record.ExceptionInformation[1] = 0x10;
    ::RtlCaptureContext(&context);
  }
};

TEST(ExceptionKeeperTest, AKeptFaultIsTakenOnceForItsSignal) {
  Fault fault(EXCEPTION_ACCESS_VIOLATION);
  KeepFault(fault.pointers);
  EXCEPTION_RECORD record = {};
  CONTEXT context = {};
  ASSERT_TRUE(TakeKeptFault(SIGSEGV, &record, &context));
  EXPECT_EQ(record.ExceptionCode, EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(record.ExceptionInformation[1], 0x10u);
  EXPECT_EQ(context.Rip, fault.context.Rip);
  EXPECT_EQ(context.Rsp, fault.context.Rsp);
  EXPECT_FALSE(TakeKeptFault(SIGSEGV, &record, &context));
}

TEST(ExceptionKeeperTest, NothingIsAnsweredForAnotherSignalOrAFaultNotKept) {
  EXCEPTION_RECORD record = {};
  CONTEXT context = {};
  Fault divide(EXCEPTION_INT_DIVIDE_BY_ZERO);
  KeepFault(divide.pointers);
  EXPECT_FALSE(TakeKeptFault(SIGSEGV, &record, &context));
  // Asked once, it is forgotten, also for its own signal.
  EXPECT_FALSE(TakeKeptFault(SIGFPE, &record, &context));

  Fault breakpoint(EXCEPTION_BREAKPOINT);
  KeepFault(breakpoint.pointers);
  EXPECT_FALSE(TakeKeptFault(SIGSEGV, &record, &context));
  EXPECT_FALSE(TakeKeptFault(SIGILL, &record, &context));
}

TEST(ExceptionKeeperTest, AFaultWhoseDispatchEndedIsNotAnswered) {
  // Its stack pointer lies below the taker's frame: the frames it ran in
  // are gone, as after a fault that a handler repaired.
  Fault ended(EXCEPTION_ACCESS_VIOLATION);
  ended.context.Rsp -= 0x10000;
  KeepFault(ended.pointers);
  EXCEPTION_RECORD record = {};
  CONTEXT context = {};
  EXPECT_FALSE(TakeKeptFault(SIGSEGV, &record, &context));
}

TEST(ExceptionKeeperTest, EachThreadTakesOnlyItsOwnFault) {
  Fault here(EXCEPTION_ILLEGAL_INSTRUCTION);
  KeepFault(here.pointers);
  bool other_took = true;
  std::thread([&other_took] {
    EXCEPTION_RECORD record = {};
    CONTEXT context = {};
    other_took = TakeKeptFault(SIGILL, &record, &context);
  }).join();
  EXPECT_FALSE(other_took);
  EXCEPTION_RECORD record = {};
  CONTEXT context = {};
  EXPECT_TRUE(TakeKeptFault(SIGILL, &record, &context));
}

// Threads that each keep a fault and stay alive (so no later thread gets
// one of their ids), holding `count` slots of the table until destroyed.
class SlotHolders {
 public:
  explicit SlotHolders(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        Fault fault(EXCEPTION_ACCESS_VIOLATION);
        KeepFault(fault.pointers);
        ++kept_;
        while (!release_.load()) std::this_thread::yield();
      });
    }
    while (kept_.load() < count) std::this_thread::yield();
  }
  ~SlotHolders() {
    release_.store(true);
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<int> kept_{0};
  std::atomic<bool> release_{false};
  std::vector<std::thread> threads_;
};

// On a thread of its own: keeps a fault of `code` and takes it back for
// `signal_number`; answers whether it was answered.
bool KeepAndTake(DWORD code, int signal_number) {
  bool taken = false;
  std::thread([&] {
    Fault fault(code);
    KeepFault(fault.pointers);
    EXCEPTION_RECORD record = {};
    CONTEXT context = {};
    taken = TakeKeptFault(signal_number, &record, &context);
  }).join();
  return taken;
}

TEST(ExceptionKeeperTest, WithEverySlotHeldAFurtherThreadKeepsNothing) {
  const SlotHolders holders(64);
  EXPECT_FALSE(KeepAndTake(EXCEPTION_ACCESS_VIOLATION, SIGSEGV));
}

TEST(ExceptionKeeperTest, ASlotTakenBackIsFreeAgainAnsweredOrNot) {
  const SlotHolders holders(63);
  struct Case {
    DWORD code;
    bool answered;  // for SIGSEGV
  };
  for (const Case c :
       {Case{EXCEPTION_INT_DIVIDE_BY_ZERO, false}, Case{EXCEPTION_ACCESS_VIOLATION, true}}) {
    // The taker stays alive meanwhile, so the next thread cannot have its
    // id: that one finds a slot only if the taker gave the last one back.
    std::atomic<int> phase{0};
    bool answered = !c.answered;
    std::thread taker([&] {
      Fault fault(c.code);
      KeepFault(fault.pointers);
      EXCEPTION_RECORD record = {};
      CONTEXT context = {};
      answered = TakeKeptFault(SIGSEGV, &record, &context);
      phase = 1;
      while (phase.load() != 2) std::this_thread::yield();
    });
    while (phase.load() != 1) std::this_thread::yield();
    EXPECT_EQ(answered, c.answered) << std::hex << c.code;
    EXPECT_TRUE(KeepAndTake(EXCEPTION_ACCESS_VIOLATION, SIGSEGV)) << std::hex << c.code;
    phase = 2;
    taker.join();
  }
}

}  // namespace
}  // namespace tessary_error_sdk
