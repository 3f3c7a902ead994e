#include "exception_keeper.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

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

TEST(ExceptionKeeperTest, MoreThreadsThanSlotsStillKeepTheirLatestFault) {
  // Each thread keeps one fault and ends; the table fills and is taken over.
  for (int i = 0; i < 100; ++i) {
    std::thread([] {
      Fault fault(EXCEPTION_ACCESS_VIOLATION);
      KeepFault(fault.pointers);
    }).join();
  }
  Fault mine(EXCEPTION_ACCESS_VIOLATION);
  mine.record.ExceptionInformation[1] = 0x20;
  KeepFault(mine.pointers);
  EXCEPTION_RECORD record = {};
  CONTEXT context = {};
  ASSERT_TRUE(TakeKeptFault(SIGSEGV, &record, &context));
  EXPECT_EQ(record.ExceptionInformation[1], 0x20u);
}

}  // namespace
}  // namespace tessary_error_sdk
