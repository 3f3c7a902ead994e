#include "stack_walker.h"

#include <windows.h>
#include <dbghelp.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <winutil/no_inline.h>

#include <gtest/gtest.h>

#include "platform_calls.h"
#include "text_lines.h"

// The probes below are plain global functions, never inlined, and do work
// after their calls (a write the compiler must keep), so every one keeps a
// frame of its own and a symbol name without namespace qualifiers.
#define PROBE extern "C++" TESSARY_NOINLINE

namespace {
volatile int g_after_call = 0;
}  // namespace
// Placed after the call, it keeps the call from being the probe's last act, which could become a
// jump that reuses the frame.
#define KEEP_FRAME() (g_after_call = g_after_call + 1)

namespace {

std::string OwnModuleName() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(tessary_error_sdk::PathLeafName(path));
}

CONTEXT CaptureHere() {
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  ::RtlCaptureContext(&context);
  return context;
}

}  // namespace

// A walk of the calling thread that prints from the caller of the routine
// that called the probe making it, as a hook's own walk does.
#define CAPTURE_ABOVE_OWN_CALLER()                                       \
  tessary_error_sdk::CaptureStackTraceAbove(__builtin_return_address(0), \
                                            tessary_error_sdk::PlatformCalls())

// A handler three frames deep, as a crash hook would call the walker.
PROBE std::string SimulatedHandler() {
  std::string stack = CAPTURE_ABOVE_OWN_CALLER();
  KEEP_FRAME();
  return stack;
}
PROBE std::string SimulatedRuntimeRoutine() {
  std::string stack = SimulatedHandler();
  KEEP_FRAME();
  return stack;
}
PROBE std::string SimulatedFaultingCode() {
  std::string stack = SimulatedRuntimeRoutine();
  KEEP_FRAME();
  return stack;
}

PROBE std::string RecurseThenCapture(int depth, bool from_context) {
  std::string stack;
  if (depth > 0) {
    stack = RecurseThenCapture(depth - 1, from_context);
  } else if (from_context) {
    stack = tessary_error_sdk::CaptureStackTraceFromContext(CaptureHere(),
                                                            tessary_error_sdk::PlatformCalls());
  } else {
    stack = CAPTURE_ABOVE_OWN_CALLER();
  }
  KEEP_FRAME();
  return stack;
}

// A hook that reaches the walker through `depth` frames of its own, as a
// guarded capture does, and names its own return address.
PROBE std::string DeepHookFrames(int depth, const void* hook_return) {
  std::string stack = depth > 0 ? DeepHookFrames(depth - 1, hook_return)
                                : tessary_error_sdk::CaptureStackTraceAbove(
                                      hook_return, tessary_error_sdk::PlatformCalls());
  KEEP_FRAME();
  return stack;
}
PROBE std::string DeepHook(int depth) {
  std::string stack = DeepHookFrames(depth, __builtin_return_address(0));
  KEEP_FRAME();
  return stack;
}
PROBE std::string DeepHookRuntimeRoutine(int depth) {
  std::string stack = DeepHook(depth);
  KEEP_FRAME();
  return stack;
}
PROBE std::string DeepHookFaultingCode(int depth) {
  std::string stack = DeepHookRuntimeRoutine(depth);
  KEEP_FRAME();
  return stack;
}

PROBE int StackWalkerFirstByteProbe(int x) { return x * 3 + 1; }

namespace tessary_error_sdk {
namespace {

// The number and address are required, the rest may be absent: "#3 0x7f" matches, and so does "#0
// 0x1 a.exe f+0x2 (b.cpp:5)". The symbol is matched lazily, so that "+0x2" goes to the
// displacement and not to the name.
const std::regex kFrameLine(
    R"(#(\d+) 0x([0-9a-f]+)(?: ([^ ]+))?(?: ([^ ]+?)(?:\+0x([0-9a-f]+))?)?(?: \(([^ :()]*):(\d+)\))?)");

TEST(StackWalkerTest, FrameLineNamesModuleSymbolDisplacementFileAndLine) {
  const std::vector<std::string> lines = Lines(SimulatedFaultingCode());
  ASSERT_FALSE(lines.empty());
  // The displacement must not be zero, since the frame's address lies after a call inside the
  // function, past its first byte.
  const std::regex full(
      R"(#0 0x[1-9a-f][0-9a-f]* )" + OwnModuleName() +
      R"( SimulatedFaultingCode\+0x[1-9a-f][0-9a-f]* \(stack_walker_test\.cpp:\d+\))");
  EXPECT_TRUE(std::regex_match(lines[0], full)) << lines[0];
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, kFrameLine)) << line;
  }
}

// However many frames lie between the walker and the hook, the stack starts
// at the caller of the routine the hook returns into.
TEST(StackWalkerTest, CaptureAboveTheHooksReturnAddressStartsAtTheRoutinesCaller) {
  for (const int depth : {0, 1, 5}) {
    const std::string stack = DeepHookFaultingCode(depth);
    const std::vector<std::string> lines = Lines(stack);
    ASSERT_GE(lines.size(), 2u) << depth;
    EXPECT_NE(lines[0].find(" DeepHookFaultingCode+"), std::string::npos) << depth << stack;
    EXPECT_EQ(lines[0].rfind("#0 0x", 0), 0u) << stack;
    EXPECT_EQ(stack.find("DeepHookFrames"), std::string::npos) << stack;
    EXPECT_EQ(stack.find("DeepHook+"), std::string::npos) << stack;
    EXPECT_EQ(stack.find("DeepHookRuntimeRoutine"), std::string::npos) << stack;
  }
}

TEST(StackWalkerTest, FrameAtASymbolsFirstByteHasNoDisplacement) {
  CONTEXT context = CaptureHere();
  context.Rip = reinterpret_cast<DWORD64>(&StackWalkerFirstByteProbe);
  const std::vector<std::string> lines =
      Lines(CaptureStackTraceFromContext(context, PlatformCalls()));
  ASSERT_FALSE(lines.empty());
  const std::regex first_byte(R"(#0 0x[0-9a-f]+ )" + OwnModuleName() +
                              R"( StackWalkerFirstByteProbe \(stack_walker_test\.cpp:\d+\))");
  EXPECT_TRUE(std::regex_match(lines[0], first_byte)) << lines[0];
}

TEST(StackWalkerTest, DeepStacksStopAtSixtyFourFramesNumberedFromZero) {
  for (const bool from_context : {false, true}) {
    const std::vector<std::string> lines = Lines(RecurseThenCapture(100, from_context));
    ASSERT_EQ(lines.size(), 64u) << "from context: " << from_context;
    for (int i = 0; i < 64; ++i) {
      // Searching backwards from position 0 can match at the start alone, so this tests the line's
      // prefix.
      EXPECT_EQ(lines[i].rfind("#" + std::to_string(i) + " 0x", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(" RecurseThenCapture+0x"), std::string::npos) << lines[i];
    }
  }
}

// Every way out of a walk ends the session it opened, so the next one (the
// minidump's, say) starts from nothing: the debug-help library then has no
// session left to end.
TEST(StackWalkerTest, EachCaptureEndsItsSymbolSession) {
  EXPECT_FALSE(SimulatedHandler().empty());
  EXPECT_FALSE(SymbolSession::AnyOpen());
  EXPECT_FALSE(::SymCleanup(::GetCurrentProcess()));
  EXPECT_FALSE(CaptureStackTraceFromContext(CaptureHere(), PlatformCalls()).empty());
  EXPECT_FALSE(SymbolSession::AnyOpen());
  EXPECT_FALSE(::SymCleanup(::GetCurrentProcess()));
}

BOOL WINAPI FailingSymbolHandlerStart(HANDLE, PCSTR, BOOL) { return FALSE; }

TEST(StackWalkerTest, BothWalkersAnswerTheFailureTextWhenSymbolsCannotStart) {
  PlatformCalls failing;
  failing.symbol_handler_start = &FailingSymbolHandlerStart;
  const std::string own = CaptureStackTraceAbove(__builtin_return_address(0), failing);
  const std::string from_context = CaptureStackTraceFromContext(CaptureHere(), failing);

  EXPECT_EQ(own, "Failed to initialize symbol handler\n");
  EXPECT_EQ(from_context, "Failed to initialize symbol handler\n");
  // The walkers still work once the handler can start again.
  EXPECT_EQ(SimulatedHandler().rfind("#0 0x", 0), 0u);
}

// The cut comes after the last separator of either kind, so a path that ends in one has an empty
// leaf and a path without one is its own leaf.
TEST(PathLeafNameTest, DropsFoldersWhateverTheSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\app\\bin\\tessary.exe", "tessary.exe"},
      {"/work/src/main.cpp", "main.cpp"},
      {"C:/mixed\\path/to\\file.cpp", "file.cpp"},
      {"plain.dll", "plain.dll"},
      {"folder\\", ""},
      {"", ""},
  };
  for (const auto& [path, leaf] : cases) EXPECT_EQ(PathLeafName(path), leaf) << path;
}

}  // namespace
}  // namespace tessary_error_sdk
