#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <winutil/no_inline.h>

#include <gtest/gtest.h>

#include "stack_walker.h"
#include "text_lines.h"

namespace tessary_error_sdk {
namespace {

// The stack a call through a wild pointer leaves: the caller's return
// address at the stack pointer, then nothing (zeros end the walk). Not on
// this thread's stack, so nothing of the real frames is read past it.
DWORD64 g_stack[4096];

// The context of a fault at `pc` just after this function called it: the
// return address points into this function.
TESSARY_NOINLINE std::string WalkFromCallInto(DWORD64 pc) {
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  ::RtlCaptureContext(&context);
  g_stack[0] = context.Rip;  // an address inside this function
  context.Rip = pc;
  context.Rsp = reinterpret_cast<DWORD64>(&g_stack[0]);
  context.Rbp = 0;
  return CaptureStackTraceFromContext(context, PlatformCalls());
}

TEST(WildInstructionPointerTest, TheWalkGoesOnFromTheReturnAddressAtTheStackPointer) {
  // An unmapped address, a page that holds data, and a null function pointer.
  static const char kData[64] = {};
  const struct {
    const char* what;
    DWORD64 pc;
  } rows[] = {
      {"unmapped", 0x10000},
      {"data", reinterpret_cast<DWORD64>(&kData[0])},
      {"null", 0},
  };
  for (const auto& row : rows) {
    const std::vector<std::string> lines = Lines(WalkFromCallInto(row.pc));
    ASSERT_GE(lines.size(), 2u) << row.what;
    char expected[32];
    std::snprintf(expected, sizeof(expected), "#0 0x%llx", static_cast<unsigned long long>(row.pc));
    // Line 0 is the wild address alone when it lies in no module; a data
    // address of this binary names the binary.
    EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << row.what << ": " << lines[0];
    EXPECT_NE(lines[1].find(" tessary_error_sdk_test.exe tessary_error_sdk::WalkFromCallInto+0x"),
              std::string::npos)
        << row.what << ": " << lines[1];
  }
}

}  // namespace
}  // namespace tessary_error_sdk
